import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ShellUpdate } from '$lib/bridge/shell';
import { makeStore } from '$lib/testing/fakes';
import { UpdateStore } from '$lib/stores/update.svelte';
import { gameLine, isCurrent, startFrame, UPDATE_CHECK_DELAY_MS, type FrameDeps } from './frame';
import type { AppState } from '$lib/bridge/types';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function frame(answer: ShellUpdate) {
  const { store, commands } = makeStore();
  const updates = new UpdateStore({ inShell: true, appVersion: () => '0.1.0', checkUpdate: async () => answer });
  const handlers = new Map<string, (payload: unknown) => void>();
  const unlisten = vi.fn();
  const listen = vi.fn((event: string, handler: (payload: unknown) => void) => {
    handlers.set(event, handler);
    return () => unlisten(event);
  }) as unknown as FrameDeps['listen'];
  const links: string[] = [];
  const stop = startFrame({ store, updates, listen, onDeepLink: (url) => links.push(url) });
  return { store, commands, updates, handlers, unlisten, links, stop };
}

describe('the frame at start', () => {
  it('loads, listens to its events and hands links on', () => {
    const f = frame({ available: false });
    expect(f.commands.getAppState).toHaveBeenCalledTimes(1);
    expect([...f.handlers.keys()].sort()).toEqual(['deep-link', 'migrate-progress', 'profile-launch-failed']);
    f.handlers.get('deep-link')!({ url: 'reforger://join/1.2.3.4:2001' });
    f.handlers.get('deep-link')!({ nothing: true });
    expect(f.links).toEqual(['reforger://join/1.2.3.4:2001']);
    f.handlers.get('migrate-progress')!({ stage: 'scanning', current: 0, total: 0 });
    expect(f.store.toasts).toMatchObject([{ title: 'Copying mod library', sticky: true }]);
    // A profile's shortcut that could not start: the reason stays until dismissed.
    f.handlers.get('profile-launch-failed')!({ id: 'x', message: 'Cannot start the profile "x": no stored profile has this id' });
    expect(f.store.toasts[1]).toMatchObject({
      kind: 'error',
      title: 'Profile not started',
      body: 'Cannot start the profile "x": no stored profile has this id',
      sticky: true
    });
  });

  it('checks silently after four seconds and announces an offered update in a toast', async () => {
    const f = frame({ available: true, version: '0.2.0' });
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_DELAY_MS - 1);
    expect(f.updates.lastResult).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(f.updates.lastResult).toBe('available');
    expect(f.updates.showModal).toBe(false);
    const notice = f.store.toasts.find((t) => t.title === 'Update available');
    expect(notice).toMatchObject({ kind: 'info', body: 'TWLauncher 0.2.0 is ready — open it from Settings or here.', sticky: false });
    notice!.action!.run();
    expect(f.updates.showModal).toBe(true);
  });

  it('shows nothing when there is no update', async () => {
    const f = frame({ available: false });
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_DELAY_MS);
    expect(f.updates.lastResult).toBe('none');
    expect(f.store.toasts).toEqual([]);
  });

  it('ends every subscription and the pending check when removed', async () => {
    const f = frame({ available: true, version: '0.2.0' });
    f.stop();
    expect(f.unlisten.mock.calls.map((c) => c[0]).sort()).toEqual(['deep-link', 'migrate-progress', 'profile-launch-failed']);
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_DELAY_MS * 2);
    expect(f.updates.lastResult).toBeNull();
  });
});

describe('isCurrent', () => {
  it.each([
    ['/', '/', true],
    ['/servers', '/', false],
    ['/servers', '/servers', true],
    ['/servers/7101', '/servers', true],
    ['/mods', '/servers', false],
    ['/nowhere', '/', false]
  ])('%s highlights %s: %s', (path, href, current) => {
    expect(isCurrent(path, href)).toBe(current);
  });
});

describe('the sidebar game line', () => {
  const state = (gamePath: string | null) => ({ steam: { gamePath } }) as unknown as AppState;
  it.each([
    [true, null, 'SCANNING…'],
    [false, null, 'GAME STATUS UNKNOWN'],
    [false, state('/games/Arma Reforger'), 'GAME LOCATED — STEAM'],
    [false, state(null), 'GAME NOT FOUND']
  ])('loading %s', (loading, s, text) => expect(gameLine(loading, s).text).toBe(text));
});
