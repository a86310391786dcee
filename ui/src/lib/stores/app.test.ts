import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppState, LocalMod, Profile } from '$lib/bridge/types';
import { deferred, localMod, makeStore, memoryStorage, profile, sampleState } from '$lib/testing/fakes';
import { TOAST_MS } from './app.svelte';

describe('toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('numbers toasts from 1 and keeps them oldest first', () => {
    const { store } = makeStore();
    expect(store.toast('ok', 'First')).toBe(1);
    expect(store.toast('error', 'Second', 'why', true)).toBe(2);
    expect(store.toasts).toEqual([
      { id: 1, kind: 'ok', title: 'First', body: null, sticky: false },
      { id: 2, kind: 'error', title: 'Second', body: 'why', sticky: true }
    ]);
  });

  it('dismisses an ordinary toast after five seconds, even when it was updated, and keeps a sticky one', () => {
    const { store } = makeStore();
    const ordinary = store.toast('info', 'Ordinary');
    const sticky = store.toast('info', 'Sticky', null, true);
    vi.advanceTimersByTime(TOAST_MS - 1000);
    store.updateToast(ordinary, { body: 'changed', kind: 'ok' });
    expect(store.toasts.find((t) => t.id === ordinary)).toMatchObject({ body: 'changed', kind: 'ok', title: 'Ordinary' });
    vi.advanceTimersByTime(999);
    expect(store.toasts.map((t) => t.id)).toEqual([ordinary, sticky]);
    vi.advanceTimersByTime(1);
    expect(store.toasts.map((t) => t.id)).toEqual([sticky]);
    vi.advanceTimersByTime(60_000);
    expect(store.toasts.map((t) => t.id)).toEqual([sticky]);
    store.dismissToast(sticky);
    expect(store.toasts).toEqual([]);
  });

  it('keeps an ordinary toast that was opened to be read (made sticky) past its five seconds', () => {
    const { store } = makeStore();
    const id = store.toast('ok', 'Launching Night', null, false, undefined, { label: 'Show command', text: 'steam -applaunch 1874880' });
    vi.advanceTimersByTime(1000);
    store.updateToast(id, { sticky: true });
    vi.advanceTimersByTime(TOAST_MS * 2);
    expect(store.toasts).toMatchObject([{ id, title: 'Launching Night', detail: { label: 'Show command' } }]);
  });

  it('replaces the list on every change and leaves it alone for an id not on screen', () => {
    const { store } = makeStore();
    const id = store.toast('info', 'One', null, true);
    const before = store.toasts;
    store.updateToast(99, { body: 'x' });
    store.dismissToast(99);
    expect(store.toasts).toBe(before);
    store.updateToast(id, { body: 'y' });
    expect(store.toasts).not.toBe(before);
    expect(store.toasts[0].id).toBe(id);
  });
});

describe('init', () => {
  it('stores all three results and clears the loading flags', async () => {
    const { store, commands } = makeStore();
    expect(store.loading).toEqual({ app: true, profiles: true, mods: true });
    await store.init();
    expect(store.state?.version).toBe(__TW_VERSION__);
    expect(store.config?.gamePath).toBe('/games/ArmaReforger');
    expect(store.profiles.map((p) => p.name)).toEqual(['Night Ops']);
    expect(store.localMods).toHaveLength(1);
    expect(store.initError).toBeNull();
    expect(store.loading).toEqual({ app: false, profiles: false, mods: false });
    expect(commands.getAppState).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['getAppState', 'Config state poisoned — restart the launcher.'],
    ['getProfiles', 'Unknown command: get_profiles'],
    ['scanLocalMods', new Error('Send failed (reset)')]
  ] as const)('stores nothing when %s fails', async (failing, error) => {
    const { store } = makeStore({ [failing]: vi.fn(async () => Promise.reject(error)) });
    await store.init();
    expect(store.state).toBeNull();
    expect(store.config).toBeNull();
    expect(store.profiles).toEqual([]);
    expect(store.localMods).toEqual([]);
    expect(store.initError).toBe(error instanceof Error ? error.message : error);
    expect(store.loading).toEqual({ app: false, profiles: false, mods: false });
  });

  it('waits for all three before the flags fall, even after an early failure', async () => {
    const state = deferred<AppState>();
    const { store } = makeStore({ getAppState: () => state.promise, getProfiles: async () => Promise.reject('no profiles') });
    const done = store.init();
    await new Promise((r) => setTimeout(r, 10)); // the failure has long settled by now
    expect(store.loading.app).toBe(true);
    expect(store.initError).toBeNull();
    state.resolve(sampleState());
    await done;
    expect(store.loading).toEqual({ app: false, profiles: false, mods: false });
    expect(store.state).toBeNull();
    expect(store.initError).toBe('no profiles');
  });

  it('loads nothing the second time, also while the first is still running', async () => {
    const { store, commands } = makeStore();
    const first = store.init();
    await store.init();
    await first;
    store.profiles = [];
    await store.init();
    expect(commands.getAppState).toHaveBeenCalledTimes(1);
    expect(commands.getProfiles).toHaveBeenCalledTimes(1);
    expect(commands.scanLocalMods).toHaveBeenCalledTimes(1);
    expect(store.profiles).toEqual([]);
  });

  it('retries a failed load from the start, and only a failed one', async () => {
    let fail = true;
    const { store, commands } = makeStore({ getProfiles: vi.fn(async () => (fail ? Promise.reject('busy') : [profile('p1', 'Night Ops')])) });
    await store.retryInit(); // nothing failed yet
    expect(commands.getAppState).not.toHaveBeenCalled();
    await store.init();
    expect(store.initError).toBe('busy');
    fail = false;
    const again = store.retryInit();
    expect(store.initError).toBeNull();
    expect(store.loading).toEqual({ app: true, profiles: true, mods: true });
    await again;
    expect(store.profiles).toHaveLength(1);
    expect(store.state).not.toBeNull();
    await store.retryInit(); // loaded: nothing to retry
    expect(commands.getAppState).toHaveBeenCalledTimes(2);
  });
});

describe('refreshing', () => {
  it('marks the mods as loading while they reload, and passes a failure on', async () => {
    const next = deferred<LocalMod[]>();
    const { store } = makeStore({ scanLocalMods: () => next.promise });
    const running = store.refreshMods();
    expect(store.loading.mods).toBe(true);
    next.resolve([localMod('BBBB000000000002'), localMod('CCCC000000000003')]);
    await running;
    expect(store.loading.mods).toBe(false);
    expect(store.localMods.map((m) => m.guid)).toEqual(['BBBB000000000002', 'CCCC000000000003']);

    const { store: failing } = makeStore({ scanLocalMods: async () => Promise.reject('Cannot list addons') });
    await expect(failing.refreshMods()).rejects.toBe('Cannot list addons');
    expect(failing.loading.mods).toBe(false);
  });

  it('reloads the profiles and passes a failure on', async () => {
    const lists: Profile[][] = [[profile('a', 'A')], [profile('a', 'A'), profile('b', 'B')]];
    const { store } = makeStore({ getProfiles: vi.fn(async () => lists.shift() ?? Promise.reject('Cannot read profiles')) });
    await store.refreshProfiles();
    await store.refreshProfiles();
    expect(store.profiles.map((p) => p.id)).toEqual(['a', 'b']);
    await expect(store.refreshProfiles()).rejects.toBe('Cannot read profiles');
  });
});

describe('updateConfig', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows the change at once and saves a plain copy of it', async () => {
    const saved = deferred<unknown>();
    const { store, commands } = makeStore({ saveConfig: vi.fn(() => saved.promise) });
    await store.init();
    const done = store.updateConfig((c) => {
      c.lampMode = true;
      c.favorites.push('7101');
    });
    expect(store.config?.lampMode).toBe(true);
    const sent = commands.saveConfig.mock.calls[0][0];
    expect(sent).toMatchObject({ lampMode: true, favorites: ['7101'] });
    // A copy: later changes on screen do not reach what was sent.
    store.config!.favorites.push('7102');
    expect(sent.favorites).toEqual(['7101']);
    saved.resolve(null);
    await expect(done).resolves.toBe(true);
    expect(store.toasts).toEqual([]);
  });

  it('puts the old configuration back and says "Config not saved" when the save fails', async () => {
    const { store } = makeStore({ saveConfig: vi.fn(async () => Promise.reject('Could not write config: disk full')) });
    await store.init();
    await expect(
      store.updateConfig((c) => {
        c.libraryDir = '/mnt/library';
        c.launch.extraParams = '-window';
      })
    ).resolves.toBe(false);
    expect(store.config?.libraryDir).toBeNull();
    expect(store.config?.launch.extraParams).toBe('');
    expect(store.toasts).toEqual([
      { id: 1, kind: 'error', title: 'Config not saved', body: 'Could not write config: disk full', sticky: false }
    ]);
  });

  it('does nothing before the state is loaded', async () => {
    const { store, commands } = makeStore();
    const change = vi.fn();
    await expect(store.updateConfig(change)).resolves.toBe(false);
    expect(change).not.toHaveBeenCalled();
    expect(commands.saveConfig).not.toHaveBeenCalled();
  });
});

describe('last session', () => {
  const session = {
    serverId: '7101', serverName: 'Night Ops', connect: '1.2.3.4:2001', scenario: 'Everon', modCount: 3,
    profileId: 'p1', profileName: 'Night Ops', at: '2026-06-03T21:04:00.000Z'
  };

  it('round-trips through local storage under "tw.lastSession"', () => {
    const storage = memoryStorage();
    const { store } = makeStore({}, storage);
    expect(store.getLastSession()).toBeNull();
    store.setLastSession(session);
    expect(JSON.parse(storage.getItem('tw.lastSession')!)).toEqual(session);
    expect(store.getLastSession()).toEqual(session);
  });

  it('reads broken text, refused storage and no storage as no session', () => {
    expect(makeStore({}, memoryStorage({ 'tw.lastSession': '{"connect":' })).store.getLastSession()).toBeNull();
    const refusing = { ...memoryStorage(), getItem: () => { throw new Error('SecurityError'); } } as Storage;
    expect(makeStore({}, refusing).store.getLastSession()).toBeNull();
    const { store } = makeStore({}, null);
    expect(store.getLastSession()).toBeNull();
    expect(() => store.setLastSession(session)).not.toThrow();
  });
});
