import { describe, expect, it } from 'vitest';
import type { CrashSummary, LogSession } from '$lib/bridge/types';
import { sampleState } from '$lib/testing/fakes';
import {
  consoleToggleLabel,
  crashView,
  cutStart,
  environmentRows,
  firstCrash,
  recentSessions,
  revertToastBody
} from './diagnostics';

const session = (dirName: string, startedAt: string, hasCrash = false): LogSession => ({
  dirName, startedAt, hasCrash, sizeBytes: 10
});

describe('the sessions the screen shows', () => {
  const now = new Date('2026-06-10T12:00:00').getTime();
  const list = [
    session('future', '2026-06-11T08:00:00'),
    session('today', '2026-06-10T09:00:00', true),
    session('edge', '2026-06-03T12:00:00'),
    session('old crash', '2026-06-03T11:59:59', true),
    session('older', '2026-01-01T00:00:00')
  ];

  it('keeps the last seven days, in the order received', () => {
    expect(recentSessions(list, now).map((s) => s.dirName)).toEqual(['future', 'today', 'edge']);
  });

  it('explains the newest crash among them, and none when only an older one crashed', () => {
    expect(firstCrash(recentSessions(list, now))?.dirName).toBe('today');
    expect(firstCrash(recentSessions(list.filter((s) => s.dirName !== 'today'), now))).toBeNull();
  });
});

describe('the crash card', () => {
  const summary = (over: Partial<CrashSummary>): CrashSummary => ({
    dirName: 'logs_2026-06-10_09-00-00', crashLine: null, errorLines: [], context: null, consoleTail: [], ...over
  });

  it.each([
    ['Pattern matches addon corruption — run Repair in Mods.', true],
    ['An ADDON went astray', true],
    ['Out of memory — close background apps or check available RAM/pagefile.', false]
  ])('context %j is highlighted with the Mods link: %s', (context, addon) => {
    expect(crashView(summary({ context })).context).toEqual({ text: context, highlighted: addon, modsLink: addon });
  });

  it('shows nothing beside the label for a bare crash marker', () => {
    expect(crashView(summary({}))).toEqual({ crashLine: null, context: null, errorLines: [], consoleTail: [] });
  });

  it('names the tail toggle by its state and length', () => {
    expect(consoleToggleLabel(40, false)).toBe('▸ console.log tail — 40 lines');
    expect(consoleToggleLabel(3, true)).toBe('▾ console.log tail — 3 lines');
  });
});

describe('the environment rows', () => {
  const value = (rows: ReturnType<typeof environmentRows>, label: string) => rows.find((r) => r.label === label)!;

  it('reads the state, with the fallbacks of an empty one', () => {
    const state = sampleState({ gamePath: '/g/AR', libraryDir: null });
    state.steam!.defaultAddonsDir = '/docs/addons';
    const rows = environmentRows(state, 12);
    expect(rows.map((r) => [r.label, r.value, r.title ?? null])).toEqual([
      ['Game build', '1', null],
      ['Install', '/g/AR', '/g/AR'],
      ['Addons dir', '/docs/addons', ''],
      ['BattlEye', 'OK', null],
      ['Library mods', '12', null]
    ]);

    const bare = sampleState({ gamePath: null, libraryDir: null });
    bare.steam = null;
    bare.battlEyePresent = null;
    expect(environmentRows(bare, 0).map((r) => r.value)).toEqual(['unknown', 'not located', '—', 'unknown', '0']);
    expect(value(environmentRows(bare, 0), 'Install').title).toBe('');
  });

  it('shows a game that Steam found but nobody set as detected, and a set one as it is', () => {
    const found = sampleState({ gamePath: null });
    found.steam!.gamePath = '/steam/common/Arma Reforger';
    expect(value(environmentRows(found, 0), 'Install')).toMatchObject({
      value: '/steam/common/Arma Reforger', title: '/steam/common/Arma Reforger', detected: true
    });
    const set = sampleState({ gamePath: '/my/AR' });
    expect(value(environmentRows(set, 0), 'Install')).toMatchObject({ value: '/my/AR', title: '/my/AR' });
    expect(value(environmentRows(set, 0), 'Install').detected).toBeUndefined();
  });

  it.each([
    [true, 'OK', 'ok'],
    [false, 'missing', 'bad'],
    [null, 'unknown', 'plain']
  ] as const)('BattlEye on disk %s reads %s', (present, text, tone) => {
    const state = { ...sampleState(), battlEyePresent: present };
    expect(value(environmentRows(state, 0), 'BattlEye')).toMatchObject({ value: text, tone });
  });

  it('prefers the configured library over the game default', () => {
    const state = sampleState({ libraryDir: '/lib' });
    state.steam!.defaultAddonsDir = '/docs/addons';
    expect(value(environmentRows(state, 0), 'Mod library')).toMatchObject({ value: '/lib', title: '/lib' });
  });
});

describe('cutting a path at its start', () => {
  const perChar = (s: string) => Array.from(s).length * 10;

  it.each([
    ['/short', 100, '/short'],
    ['/home/player/Games/Arma Reforger', 100, '… Reforger'],
    ['/a/b', 40, '/a/b'],
    ['/a/bc', 40, '…/bc'],
    ['/x/🎮game', 60, '…🎮game']
  ])('%j in %d px gives %j', (path, width, expected) => {
    const cut = cutStart(path, width, perChar);
    expect(cut).toBe(expected);
    expect(perChar(cut)).toBeLessThanOrEqual(width);
  });

  it('keeps the longest end that fits', () => {
    const path = '/home/player/.local/share/Steam/steamapps/common/Arma Reforger';
    const cut = cutStart(path, 200, perChar);
    expect(path.endsWith(cut.slice(1))).toBe(true);
    expect(perChar('…' + path.slice(path.length - cut.length))).toBeGreaterThan(200);
  });
});

describe('revertToastBody', () => {
  it.each([
    [{ reverted: ['WCS 3.5.0 → 3.4.1'], notCached: [] }, 'Reverted: WCS 3.5.0 → 3.4.1.'],
    [
      { reverted: ['WCS 3.5.0 → 3.4.1', 'Tracers removed'], notCached: ['RHS 0.9 is no longer in the cache'] },
      'Reverted: WCS 3.5.0 → 3.4.1; Tracers removed. RHS 0.9 is no longer in the cache.'
    ],
    [{ reverted: [], notCached: ['RHS 0.9 is no longer in the cache'] }, 'Nothing could be reverted. RHS 0.9 is no longer in the cache.']
  ])('%o', (report, text) => expect(revertToastBody(report)).toBe(text));
});
