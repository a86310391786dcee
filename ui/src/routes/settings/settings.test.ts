import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppState } from '$lib/bridge/types';
import { makeStore, sampleConfig, sampleState } from '$lib/testing/fakes';
import { UpdateStore } from '$lib/stores/update.svelte';
import {
  applyTexts,
  checkNow,
  debounce,
  detectGame,
  savedMark,
  textsFrom,
  toggleJoinLinks,
  updateLine,
  versionLine,
  type EditTexts
} from './settings';

describe('the text boxes and the configuration', () => {
  const texts = (over: Partial<EditTexts>): EditTexts => ({
    gamePath: '/g', libraryDir: '/lib', extraParams: '-window', token: 'tok', ...over
  });

  it.each([
    ['an empty folder becomes null, empty parameters stay ""', texts({ gamePath: '', libraryDir: '', extraParams: '' }),
      { gamePath: null, libraryDir: '/kept', extraParams: '', token: 'tok' }],
    ['white space alone counts as empty', texts({ gamePath: '  ', token: ' \t ', extraParams: '   ' }),
      { gamePath: null, libraryDir: '/kept', extraParams: '', token: null }],
    ['values are trimmed', texts({ gamePath: ' /games/AR ', extraParams: ' -maxFPS 142 ', token: '  bm-1  ' }),
      { gamePath: '/games/AR', libraryDir: '/kept', extraParams: '-maxFPS 142', token: 'bm-1' }],
    ['an empty token box removes the token', texts({ token: '' }),
      { gamePath: '/g', libraryDir: '/kept', extraParams: '-window', token: null }]
  ])('%s', (_what, input, expected) => {
    // The library box never writes the folder: only a move does.
    const config = sampleConfig({ battlemetricsToken: 'old', lampMode: true, libraryDir: '/kept' });
    applyTexts(config, input);
    expect({
      gamePath: config.gamePath, libraryDir: config.libraryDir,
      extraParams: config.launch.extraParams, token: config.battlemetricsToken
    }).toEqual(expected);
    expect(config.lampMode).toBe(true); // the other settings stay
  });

  it('fills the boxes from the configuration, unset values as empty boxes', () => {
    expect(textsFrom(sampleConfig({ gamePath: null, libraryDir: '/lib', battlemetricsToken: null }))).toEqual({
      gamePath: '', libraryDir: '/lib', extraParams: '', token: ''
    });
  });
});

describe('timers', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('saves once, 600 ms after the last of quick keys', () => {
    const save = vi.fn();
    const d = debounce(600, save);
    for (let i = 0; i < 8; i++) {
      d.poke();
      vi.advanceTimersByTime(120);
    }
    expect(save).not.toHaveBeenCalled();
    expect(d.pending()).toBe(true);
    vi.advanceTimersByTime(479);
    expect(save).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(save).toHaveBeenCalledTimes(1);
    expect(d.pending()).toBe(false);
  });

  it('shows the saved mark for 2 s, a new save starting the time again', () => {
    const seen: boolean[] = [];
    const mark = savedMark((on) => seen.push(on));
    mark.show();
    vi.advanceTimersByTime(1500);
    mark.show();
    vi.advanceTimersByTime(1999);
    expect(seen).toEqual([true, true]);
    vi.advanceTimersByTime(1);
    expect(seen).toEqual([true, true, false]);
  });
});

describe('the Updates card', () => {
  it.each([
    ['available', { text: 'TWLauncher 0.2.0 available', tone: 'arc' }],
    ['none', { text: "You're on the latest signed build.", tone: 'plain' }],
    ['error', { text: "Couldn't reach the relay.", tone: 'bad' }],
    [null, { text: 'Updates are signed and checked automatically on launch.', tone: 'plain' }]
  ] as const)('last result %s', (result, line) => {
    const info = { available: true, version: '0.2.0', currentVersion: '0.1.0', notes: null, date: null };
    expect(updateLine(result, info)).toEqual(line);
    expect(updateLine(result, info, true)).toEqual(line);
  });

  it('says so when the build has no update endpoint, whatever the last check found', () => {
    for (const result of ['none', null] as const) {
      expect(updateLine(result, null, false)).toEqual({ text: 'Updates are not set up in this build', tone: 'plain' });
    }
  });

  it('shows the version, and when it was last checked', () => {
    const now = Date.parse('2026-06-10T12:00:00Z');
    expect(versionLine('0.1.0', null, now)).toBe('CURRENT 0.1.0');
    expect(versionLine(undefined, '2026-06-10T11:55:00Z', now)).toBe(`CURRENT ${__TW_VERSION__} · CHECKED 5 MIN AGO`);
  });
});

function deps(over: { state?: AppState; detect?: () => Promise<AppState>; register?: () => Promise<boolean> } = {}) {
  const { store, commands } = makeStore({ getAppState: async () => over.state ?? sampleState() });
  return {
    store,
    commands,
    detectSteam: vi.fn(over.detect ?? (async () => sampleState())),
    registerProtocol: vi.fn(over.register ?? (async () => true)),
    unregisterProtocol: vi.fn(async () => true)
  };
}

describe('Detect via Steam', () => {
  it('takes the detected state and says where the game is', async () => {
    const found = sampleState({ gamePath: null });
    found.steam!.gamePath = '/steam/common/Arma Reforger';
    const d = deps({ detect: async () => found });
    await d.store.init();
    expect(await detectGame(d)).toBe('/steam/common/Arma Reforger');
    expect(d.store.state).toBe(found);
    expect(d.store.toasts).toMatchObject([{ kind: 'ok', title: 'Game located', body: '/steam/common/Arma Reforger' }]);
  });

  it('without a game keeps the saved path and says "Game not found"', async () => {
    const none = sampleState({ gamePath: '/my/old/path' });
    none.steam = null;
    const d = deps({ detect: async () => none });
    await d.store.init();
    expect(await detectGame(d)).toBe('/my/old/path');
    expect(d.store.toasts).toMatchObject([
      { kind: 'error', title: 'Game not found', body: 'No Arma Reforger install in any Steam library.' }
    ]);
  });

  it('a failed call leaves the box alone and says why', async () => {
    const d = deps({ detect: async () => Promise.reject('Steam folder unreadable') });
    await d.store.init();
    const before = d.store.state;
    expect(await detectGame(d)).toBeNull();
    expect(d.store.state).toBe(before);
    expect(d.store.toasts).toMatchObject([{ kind: 'error', title: 'Detection failed', body: 'Steam folder unreadable' }]);
  });
});

describe('the join-link switch', () => {
  it('registers, then records the new state; a second turn unregisters', async () => {
    const d = deps();
    await d.store.init();
    expect(await toggleJoinLinks(d)).toBe(true);
    expect(d.registerProtocol).toHaveBeenCalledTimes(1);
    expect(d.commands.saveConfig).toHaveBeenLastCalledWith(expect.objectContaining({ protocolRegistered: true }));
    expect(await toggleJoinLinks(d)).toBe(true);
    expect(d.unregisterProtocol).toHaveBeenCalledTimes(1);
    expect(d.store.config?.protocolRegistered).toBe(false);
  });

  it('changes nothing when the command answers false', async () => {
    const d = deps({ register: async () => false });
    await d.store.init();
    expect(await toggleJoinLinks(d)).toBe(false);
    expect(d.commands.saveConfig).not.toHaveBeenCalled();
    expect(d.store.config?.protocolRegistered).toBe(false);
  });

  it('a refused registration says "Registry change failed"', async () => {
    const d = deps({ register: async () => Promise.reject('Registry write blocked (Permission denied)') });
    await d.store.init();
    expect(await toggleJoinLinks(d)).toBe(false);
    expect(d.store.toasts).toMatchObject([
      { kind: 'error', title: 'Registry change failed', body: 'Registry write blocked (Permission denied)' }
    ]);
    expect(d.store.config?.protocolRegistered).toBe(false);
  });
});

describe('Check now', () => {
  const updates = (answer: () => Promise<{ available: boolean; version?: string }>) =>
    new UpdateStore({ inShell: true, appVersion: () => '0.1.0', checkUpdate: answer });

  it.each([
    ['nothing newer', async () => ({ available: false }), [{ kind: 'ok', title: 'Up to date', body: 'No newer signal on the relay.' }], false],
    ['an update', async () => ({ available: true, version: '0.2.0' }), [], true],
    ['a failed check', async () => Promise.reject('relay unreachable'), [{ kind: 'error', title: 'Update check failed', body: 'relay unreachable' }], false]
  ] as const)('after %s', async (_what, answer, toasts, dialog) => {
    const { store } = makeStore();
    const u = updates(answer);
    await checkNow(store, u);
    expect(store.toasts).toMatchObject(toasts);
    expect(u.showModal).toBe(dialog);
  });
});
