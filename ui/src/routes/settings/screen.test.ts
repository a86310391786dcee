import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppState } from '$lib/bridge/types';
import { deferred, makeStore, sampleState } from '$lib/testing/fakes';
import { SettingsScreen } from './screen.svelte';
import { TEXT_SAVE_MS } from './settings';

async function loaded(
  migrate: (dir: string) => Promise<unknown> = async () => null,
  picked: string | null = null,
  detectSteam: () => Promise<AppState> = async () => sampleState()
) {
  const { store, commands } = makeStore({ getAppState: async () => sampleState({ libraryDir: '/old/lib' }) });
  await store.init();
  const migrateLibrary = vi.fn(migrate);
  const screen = new SettingsScreen({
    store, migrateLibrary, pickFolder: async () => picked,
    detectSteam, registerProtocol: async () => true, unregisterProtocol: async () => true
  });
  screen.fill(store.config);
  return { store, commands, screen, migrateLibrary };
}

describe('the library box', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('never writes the folder by typing: a new folder goes through the move', async () => {
    const { store, commands, screen, migrateLibrary } = await loaded();
    screen.texts.libraryDir = '/new/lib';
    screen.texts.extraParams = '-window';
    screen.typed();
    await vi.advanceTimersByTimeAsync(TEXT_SAVE_MS);
    expect(commands.saveConfig).toHaveBeenCalledTimes(1);
    expect(commands.saveConfig.mock.calls[0][0]).toMatchObject({ libraryDir: '/old/lib', launch: { extraParams: '-window' } });

    expect(screen.libraryChanged).toBe(true);
    screen.openMove();
    expect([screen.moveOpen, screen.moveFolder]).toEqual([true, '/new/lib']);
    await screen.move();
    expect(migrateLibrary).toHaveBeenCalledWith('/new/lib');
    expect(store.config?.libraryDir).toBe('/new/lib');
    expect([screen.moveOpen, screen.texts.libraryDir, screen.libraryChanged]).toEqual([false, '/new/lib', false]);
  });

  it('a cancelled or refused move leaves the library in force, and the box shows it again on cancel', async () => {
    const { store, screen } = await loaded(async () => Promise.reject('The new library folder cannot lie inside the game addons directory.'), '/picked');
    await screen.browseLibrary();
    expect([screen.moveOpen, screen.moveFolder]).toEqual([true, '/picked']);
    await screen.move();
    expect(screen.moveOpen).toBe(true);
    expect(store.toasts.map((t) => t.title)).toEqual(['Migration failed']);
    screen.closeMove();
    expect([store.config?.libraryDir, screen.texts.libraryDir]).toEqual(['/old/lib', '/old/lib']);
    screen.texts.libraryDir = '  ';
    screen.openMove();
    expect(screen.moveOpen).toBe(false);
  });
});

describe('Detect via Steam', () => {
  it('is busy while it asks, fills the box from the answer, and a failure leaves the box as typed', async () => {
    const answer = deferred<AppState>();
    const detectSteam = vi.fn().mockReturnValueOnce(answer.promise).mockRejectedValueOnce('Steam folder unreadable');
    const { store, screen } = await loaded(undefined, null, detectSteam);
    screen.texts.gamePath = '';
    const running = screen.detect();
    expect(screen.detecting).toBe(true);
    answer.resolve(sampleState({ gamePath: null }));
    await running;
    expect([screen.detecting, screen.texts.gamePath]).toEqual([false, '/games/ArmaReforger']);
    screen.texts.gamePath = '/typed';
    await screen.detect();
    expect([screen.detecting, screen.texts.gamePath]).toEqual([false, '/typed']);
    expect(store.toasts.map((t) => [t.title, t.body])).toEqual([
      ['Game located', '/games/ArmaReforger'],
      ['Detection failed', 'Steam folder unreadable']
    ]);
  });
});
