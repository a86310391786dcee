import { describe, expect, it } from 'vitest';
import type { ActivationReport, PresetPreview, Profile } from '$lib/bridge/types';
import { localMod, profile, sampleConfig } from '$lib/testing/fakes';
import {
  activationToasts, applyName, buildProfile, canSave, duplicateCopy, editCopy, editorTitle, freeName, lackingDependencies,
  metaLine, missingCount, missingLine, nameTaken, newCopy, newProfileId, pickerMatches, pinCount, pinVersion, previewModsLine,
  toggleMod, withDependencies
} from './profiles';

const pm = (guid: string, version: string | null = null) => ({ guid, name: `Mod ${guid}`, version });
const withMods = (id: string, name: string, mods = [pm('A'), pm('B')]): Profile => ({ ...profile(id, name), mods });

describe('card meta line', () => {
  const installed = [{ ...localMod('A'), sizeBytes: 3 * 1024 * 1024 }, { ...localMod('B'), sizeBytes: 2 * 1024 * 1024 }];
  it.each([
    [withMods('p', 'P'), 0, '2 mods · 5 MB'],
    [withMods('p', 'P', [pm('A'), pm('Z')]), 1, '2 mods · 3 MB · pinned to 1 server'],
    [withMods('p', 'P'), 2, '2 mods · 5 MB · pinned to 2 servers'],
    // Nothing installed: size 0 reads as the smallest unit.
    [withMods('p', 'P', [pm('X'), pm('Y')]), 0, '2 mods · 1 KB'],
    // The exact GUID counts: a lower-case one does not match the inventory's upper case.
    [withMods('p', 'P', [pm('a')]), 0, '1 mods · 1 KB'],
    [profile('p', 'P'), 3, '0 mods · official servers, PS5-compatible lobbies']
  ])('%# → %s', (p, pins, text) => expect(metaLine(p, installed, pins)).toBe(text));

  it('counts pins naming the profile', () => {
    const config = sampleConfig({ serverProfilePins: { s1: 'p', s2: 'q', s3: 'p' } });
    expect(pinCount(profile('p', 'P'), config)).toBe(2);
    expect(pinCount(profile('r', 'R'), config)).toBe(0);
    expect(pinCount(profile('p', 'P'), null)).toBe(0);
  });
});

describe('editor', () => {
  const now = '2026-06-03T21:04:00.000Z';
  const stored = { ...withMods('prof-abc', 'ALPHA', [pm('A', '1.2.0')]), description: 'd', extraParams: '-x', createdAt: '2026-01-01T00:00:00Z' };

  it('saving trims and capitalises the name, makes an id and times for a new profile', () => {
    const w = { ...newCopy(), name: 'night ops ', description: ' for nights ', extraParams: ' -noSplash ' };
    expect(buildProfile(w, [stored], now, () => 'prof-new')).toEqual({
      id: 'prof-new', name: 'NIGHT OPS', description: 'for nights', mods: [], extraParams: '-noSplash', createdAt: now, updatedAt: now
    });
  });

  it('an edit keeps the id, the stored creation time and mods that are not installed', () => {
    const w = editCopy(stored);
    w.name = 'alpha';
    const saved = buildProfile(w, [stored], now, () => 'unused');
    expect(saved).toMatchObject({ id: 'prof-abc', name: 'ALPHA', createdAt: '2026-01-01T00:00:00Z', updatedAt: now, mods: [pm('A', '1.2.0')] });
  });

  it('a working copy leaves the profile untouched', () => {
    const w = editCopy(stored);
    w.mods = pinVersion(w.mods, 'A', null);
    expect(stored.mods[0].version).toBe('1.2.0');
  });

  it('duplicate is a new copy named … COPY without an id', () => {
    const d = duplicateCopy(stored);
    expect(d).toEqual({ id: '', name: 'ALPHA COPY', description: 'd', extraParams: '-x', mods: [pm('A', '1.2.0')], isNew: true });
    expect(buildProfile(d, [stored], now, () => 'prof-zz').id).toBe('prof-zz');
    d.mods[0].version = null;
    expect(stored.mods[0].version).toBe('1.2.0');
  });

  it.each([
    [newCopy(), 'New profile'],
    [{ ...editCopy(stored), name: '' }, 'Edit — profile'],
    [editCopy(stored), 'Edit — ALPHA']
  ])('title %#', (w, title) => expect(editorTitle(w)).toBe(title));

  it.each([
    [null, false, false],
    [{ ...newCopy(), name: '   ' }, false, false],
    [{ ...newCopy(), name: 'x' }, true, false],
    [{ ...newCopy(), name: 'x' }, false, true]
  ])('can save %#', (w, saving, ok) => expect(canSave(w, saving)).toBe(ok));

  it('ticking appends unpinned, unticking drops every entry, pinning sets the version', () => {
    const rhino = { ...localMod('R'), name: 'Rhino' };
    let mods = toggleMod([pm('A')], rhino);
    expect(mods).toEqual([pm('A'), { guid: 'R', name: 'Rhino', version: null }]);
    mods = pinVersion(mods, 'R', '2.0');
    expect(mods[1].version).toBe('2.0');
    expect(toggleMod([...mods, pm('R')], rhino)).toEqual([pm('A')]);
  });

  it('ids are prof- and base-36', () => {
    expect(newProfileId()).toMatch(/^prof-[0-9a-z]{1,7}$/);
    expect(newProfileId(() => 0.999999)).toBe('prof-zzzzzzz');
  });
});

describe('activation notices', () => {
  const report = (over: Partial<ActivationReport>): ActivationReport => ({ profileId: 'p', linked: 2, copied: 0, missing: [], warnings: [], ...over });
  it.each([
    [report({}), [{ kind: 'ok', title: 'ALPHA active', body: '2 linked, 0 copied.' }]],
    [
      report({ missing: [pm('X'), pm('Y')] }),
      [{ kind: 'ok', title: 'ALPHA active', body: '2 linked, 0 copied. 2 missing — fetched in lobby: Mod X, Mod Y' }]
    ],
    [
      report({ warnings: ['Link failed for A (exists)', 'Cache snapshot failed for B (denied)'] }),
      [
        { kind: 'ok', title: 'ALPHA active', body: '2 linked, 0 copied.' },
        { kind: 'info', title: 'Activation notes', body: 'Link failed for A (exists) Cache snapshot failed for B (denied)' }
      ]
    ]
  ])('%#', (r, toasts) => expect(activationToasts('ALPHA', r)).toEqual(toasts));
});

describe('import preview', () => {
  const preview = (over: Partial<PresetPreview>): PresetPreview => ({
    name: 'Night Ops', description: '', mods: [pm('A'), pm('B')], extraParams: '', present: [], needsDownload: [], estDownloadBytes: null, ...over
  });
  it.each([
    [preview({}), '2 MODS'],
    [preview({ extraParams: '-noSplash -maxFPS 60' }), '2 MODS']
  ])('mods line %#', (p, text) => expect(previewModsLine(p)).toBe(text));

  it.each([
    ['  TANGO ', 'TANGO'],
    ['   ', 'Night Ops']
  ])('apply name from %j', (field, name) => expect(applyName(field, preview({}))).toBe(name));
});

describe('names already taken', () => {
  const taken = [profile('a', 'ALPHA'), profile('b', 'ALPHA (2)'), profile('c', 'Bravo')];
  it.each([
    ['charlie', 'CHARLIE'],
    ['alpha', 'ALPHA (3)'],
    // Letter case does not make a name another one.
    ['bravo ', 'BRAVO (2)']
  ])('%s → %s', (name, want) => expect(freeName(name, taken)).toBe(want));

  it('a profile does not clash with itself', () => {
    expect(nameTaken('alpha', taken)).toBe(true);
    expect(nameTaken('alpha', taken, 'a')).toBe(false);
  });
});

describe('missing mods and dependencies', () => {
  // A needs B, B needs C; C is not installed. D needs nothing.
  const lib = [
    { ...localMod('AA'), name: 'Alpha', dependencies: ['bb'] },
    { ...localMod('BB'), name: 'Bravo', dependencies: ['CC'] },
    { ...localMod('DD'), name: 'Delta' }
  ];
  it.each([
    ['all installed, no dependencies', [pm('DD')], 0],
    ['a mod not installed', [pm('DD'), pm('ZZ')], 1],
    // A is installed, but what it needs through B is not: C counts, once.
    ['a dependency of a dependency', [pm('AA'), pm('BB')], 1],
    ['own mods and dependencies together', [pm('aa'), pm('ZZ')], 2]
  ])('%s', (_name, mods, n) => expect(missingCount({ mods }, lib)).toBe(n));

  it('reads in the singular for one', () => {
    expect([missingLine(1), missingLine(3)]).toEqual(['1 mod missing', '3 mods missing']);
  });

  it('names each lacking dependency once with the mod that needs it, and adds them', () => {
    const lacks = lackingDependencies([pm('AA'), pm('DD')], lib);
    expect(lacks).toEqual([
      { mod: 'Alpha', guid: 'BB', dependency: 'Bravo' },
      // Not installed: named by its GUID.
      { mod: 'Bravo', guid: 'CC', dependency: 'CC' }
    ]);
    expect(lackingDependencies([pm('AA'), pm('BB'), pm('CC')], lib)).toEqual([]);
    expect(withDependencies([pm('AA')], lacks, lib).map((m) => [m.guid, m.name, m.version])).toEqual([
      ['AA', 'Mod AA', null],
      ['BB', 'Bravo', null],
      ['CC', 'CC', null]
    ]);
  });

  it('survives a dependency cycle', () => {
    const loop = [{ ...localMod('X1'), dependencies: ['X2'] }, { ...localMod('X2'), dependencies: ['X1'] }];
    expect(missingCount({ mods: [pm('X1')] }, loop)).toBe(0);
    expect(lackingDependencies([pm('X1')], loop)).toEqual([{ mod: 'X1', guid: 'X2', dependency: 'X2' }]);
  });
});

describe('editor filter', () => {
  it.each([
    ['', true],
    ['  ', true],
    ['enfusion', true],
    ['59674c', true],
    ['tanks', false]
  ])('%j', (filter, want) => expect(pickerMatches({ name: 'Enfusion Core', guid: '59674C2ACC3D6DBC' }, filter)).toBe(want));
});
