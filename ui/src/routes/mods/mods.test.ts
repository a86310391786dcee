import { describe, expect, it } from 'vitest';
import type { LocalMod, MovePlanInfo, VerifyResult, WorkshopAssetDetail } from '$lib/bridge/types';
import { localMod, profile, sampleState } from '$lib/testing/fakes';
import {
  assetCardMeta, assetDialogMeta, folderPlaceholder, heldVersions, modsKicker, moveFits, moveSpaceText, moveToast,
  repairToast, resultsLabel,
  stateTag, storageGiB, storagePath, toggleLabel, usedByText, verifyToast, versionNote, visibleMods
} from './mods';

const mod = (guid: string, over: Partial<LocalMod> = {}): LocalMod => ({ ...localMod(guid), ...over });

describe('head and cards', () => {
  it.each([
    [[['a'], ['a', 'b'], ['a'], ['a']], '4 installed · 1 version held in cold storage'],
    [[['a', 'b'], ['a', 'b', 'c']], '2 installed · 3 versions held in cold storage'],
    [[['a'], ['a']], '2 installed · 0 versions held in cold storage'],
    // No library yet: nothing is cached, and nothing is held (not minus two).
    [[[], []], '2 installed · 0 versions held in cold storage'],
    [[], '0 installed · 0 versions held in cold storage']
  ])('kicker for caches %j', (caches, text) => {
    const mods = (caches as string[][]).map((c, i) => mod(`G${i}`, { versionsCached: c }));
    expect(modsKicker(mods)).toBe(text);
    expect(heldVersions(mods)).toBeGreaterThanOrEqual(0);
  });

  it('storage path prefers the library, then the game addons folder', () => {
    const s = sampleState({ libraryDir: '/lib' });
    expect(storagePath(s.config, s)).toBe('/lib');
    const t = sampleState();
    t.steam!.defaultAddonsDir = '/docs/addons';
    expect(storagePath(t.config, t)).toBe('/docs/addons');
    expect(storagePath(null, null)).toBe('—');
  });

  it('total size in GiB with one decimal', () => {
    expect(storageGiB(0)).toBe('0.0');
    expect(storageGiB(1.55 * 1024 ** 3)).toBe('1.6');
  });
});

describe('filters', () => {
  const mods = [
    mod('5965550F24A0C152', { name: 'Rhino', versionsCached: ['1', '2'] }),
    mod('59655abc00000001', { name: 'lowercase guid' }),
    mod('ABCDEF0123456789', { name: 'Night Ops 5965', corrupted: true }),
    mod('ABCD222233334444', { name: 'Other' })
  ];
  const used = [{ ...profile('p', 'P'), mods: [{ guid: 'ABCD222233334444', name: 'Other', version: null }] }];
  const names = (list: LocalMod[]) => list.map((m) => m.name);

  it.each([
    ['5965', 'all', ['Rhino', 'lowercase guid', 'Night Ops 5965']],
    ['  55ABC ', 'all', ['lowercase guid']],
    ['NIGHT', 'all', ['Night Ops 5965']],
    ['', 'multi', ['Rhino']],
    ['', 'corrupted', ['Night Ops 5965']],
    ['', 'unused', ['Rhino', 'lowercase guid', 'Night Ops 5965']],
    ['5965', 'corrupted', ['Night Ops 5965']],
    ['zzz', 'all', []]
  ] as const)('text %j, state %s', (text, state, expected) => {
    expect(names(visibleMods(mods, text, state, used))).toEqual(expected);
  });

  it('use is counted by exact GUID', () => {
    const p = { ...profile('p', 'P'), mods: [{ guid: 'ABCD222233334444'.toLowerCase(), name: 'x', version: null }] };
    expect(names(visibleMods(mods, '', 'unused', [p]))).toContain('Other');
  });
});

describe('row texts', () => {
  it.each([
    [{ corrupted: true, versionsCached: ['1', '2'] }, 'corrupted'],
    [{ lastCheck: { at: '2026-06-01T10:00:00Z', ok: false, checkedFiles: 2, badFiles: ['a.pak (missing)'] }, versionsCached: ['1', '2'] }, 'failed check'],
    [{ lastCheck: { at: '2026-06-01T10:00:00Z', ok: true, checkedFiles: 2, badFiles: [] } }, 'current'],
    [{ versionsCached: ['1', '2'] }, 'multi-version'],
    [{ versionsCached: ['1'] }, 'current']
  ])('state tag of %j', (over, text) => expect(stateTag(mod('G', over)).text).toBe(text));

  it.each([
    [null, 'Disable Rhino'],
    [true, 'Disable Rhino'],
    [false, 'Enable Rhino']
  ])('switch label for enabled %s', (enabled, label) => expect(toggleLabel(mod('G', { name: 'Rhino', enabled }))).toBe(label));

  it.each([[0, null], [1, '1 profile'], [2, '2 profiles']])('used by %i', (n, text) => expect(usedByText(n)).toBe(text));
});

describe('verify and repair notices', () => {
  const r = (over: Partial<VerifyResult>): VerifyResult => ({ guid: 'G', ok: true, checkedFiles: 0, badFiles: [], detail: null, ...over });
  it.each([
    [r({ checkedFiles: 2, detail: '2 file(s) verified clean.' }), 'ok', 'Rhino verified', '2 files — 2 file(s) verified clean.'],
    [r({ checkedFiles: 3 }), 'ok', 'Rhino verified', '3 files — all match'],
    [r({ ok: false, badFiles: ['a.pak (missing)', 'b.pak (sha512 mismatch)'] }), 'error', 'Rhino failed verification', 'a.pak (missing), b.pak (sha512 mismatch)'],
    [r({ ok: false, detail: 'No manifests found — nothing to verify.' }), 'error', 'Rhino failed verification', 'No manifests found — nothing to verify.'],
    [r({ ok: false }), 'error', 'Rhino failed verification', 'Checksum mismatch']
  ])('verify %#', (result, kind, title, body) => expect(verifyToast('Rhino', result)).toEqual({ kind, title, body }));

  it.each([
    [r({ detail: 'Quarantined to /x — the game will re-download this addon on next join.' }), 'ok', 'Rhino repaired', 'Quarantined to /x — the game will re-download this addon on next join.'],
    [r({ ok: false, detail: 'locked' }), 'error', 'Rhino repair failed', 'locked'],
    [r({ ok: false, badFiles: ['a', 'b'] }), 'error', 'Rhino repair failed', 'a, b']
  ])('repair %#', (result, kind, title, body) => expect(repairToast('Rhino', result)).toEqual({ kind, title, body }));
});

describe('workshop lines', () => {
  const asset = (over: Partial<WorkshopAssetDetail>): WorkshopAssetDetail => ({
    id: 'X', name: 'N', summary: null, author: null, currentVersion: null, sizeBytes: null, averageRating: null,
    ratingCount: null, subscriberCount: null, tags: [], thumbnailUrl: null, description: null, versions: [],
    dependencies: [], scenarios: [], createdAt: null, updatedAt: null, ...over
  });

  it.each([[0, '0 RESULTS'], [1, '1 RESULT'], [2, '2 RESULTS']])('results %i', (n, text) => expect(resultsLabel(n)).toBe(text));

  it.each([
    [{}, '—'],
    [{ author: 'bohemia', currentVersion: '1.0.3', sizeBytes: 2 * 1024 * 1024 }, 'bohemia\u00a0· 1.0.3\u00a0· 2 MB'],
    [{ author: 'bohemia', sizeBytes: 0 }, 'bohemia']
  ])('card meta %j', (over, text) => expect(assetCardMeta(asset(over))).toBe(text));

  it.each([
    [{}, '—'],
    [
      { author: 'kex', currentVersion: '1.2.0', sizeBytes: 1024 ** 3, subscriberCount: 12345, averageRating: 4.26 },
      'kex\u00a0· v1.2.0\u00a0· 1.0 GB\u00a0· 12,345 subscribers\u00a0· rated 4.3'
    ],
    [{ author: 'kex', sizeBytes: 0, subscriberCount: 0, averageRating: 0 }, 'kex']
  ])('dialog meta %j', (over, text) => expect(assetDialogMeta(asset(over))).toBe(text));

  it.each([
    [{ version: '1', gameVersion: '1.2.1', sizeBytes: null, createdAt: '2026-06-03T12:00:00Z' }, 'game 1.2.1\u00a0· 03/06/2026'],
    [{ version: '1', gameVersion: null, sizeBytes: null, createdAt: '2026-12-01T12:00:00Z' }, '01/12/2026'],
    [{ version: '1', gameVersion: '1.0', sizeBytes: null, createdAt: null }, 'game 1.0'],
    [{ version: '1', gameVersion: null, sizeBytes: null, createdAt: 'not a date' }, '']
  ])('version note %#', (v, text) => expect(versionNote(v)).toBe(text));
});

it.each([
  ['C:\\Games\\addons', 'Mozilla/5.0 (X11; Linux x86_64)', 'F:\\Reforger\\addons'],
  ['/home/p/addons', 'Mozilla/5.0 (Windows NT 10.0)', '/mnt/games/Reforger/addons'],
  [null, 'Mozilla/5.0 (Windows NT 10.0)', 'F:\\Reforger\\addons'],
  [null, 'Mozilla/5.0 (X11; Linux x86_64)', '/mnt/games/Reforger/addons']
])('folder placeholder for %s on %s', (known, agent, text) => expect(folderPlaceholder(known, agent)).toBe(text));

describe('library move', () => {
  const plan = (neededBytes: number, freeBytes: number | null): MovePlanInfo => ({
    wholeLibrary: true, source: '/old', files: 3, neededBytes, freeBytes, cutOffMove: null
  });
  it.each([
    [plan(5 * 1024 ** 2, 2 * 1024 ** 3), '5 MB needed · 2.0 GB free', true],
    [plan(3 * 1024 ** 3, 1024 ** 3), '3.0 GB needed · 1.0 GB free', false],
    [plan(1024 ** 3, 1024 ** 3), '1.0 GB needed · 1.0 GB free', true],
    // The system could not tell: the move is not blocked on a guess.
    [plan(4096, null), '4 KB needed · free space unknown', true]
  ])('space line and fit %#', (p, text, fits) => {
    expect(moveSpaceText(p)).toBe(text);
    expect(moveFits(p)).toBe(fits);
  });

  it('the notice names the old library only when one was moved', () => {
    expect(moveToast('/new', null).body).toBe('The mod library now lives at /new.');
    expect(moveToast('/new', '/old').body).toBe(
      'The mod library now lives at /new. The old library at /old is left as it was; remove it when you no longer need it.'
    );
  });
});
