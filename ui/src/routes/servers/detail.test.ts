import { describe, expect, it } from 'vitest';
import type { PreflightItem, PreflightReport } from '$lib/bridge/types';
import { launchProfile } from '$lib/launch';
import { profile, sampleConfig } from '$lib/testing/fakes';
import { canLaunch, directEntry, joinLinkFor, parseAddress, pinChange, preflightLines, preflightPercent } from './detail';
import { mod, server } from './fixtures';

function report(statuses: [PreflightItem['status'], number | null][]): PreflightReport {
  const items = statuses.map(([status, sizeBytes], i) => ({ mod: mod(`M${i}`), status, localVersion: null, sizeBytes }));
  return { items, okCount: items.filter((i) => i.status === 'current').length, downloadBytes: 0, profileId: null };
}

describe('profile and join link', () => {
  const profiles = [profile('p1', 'Night Ops'), profile('p2', 'Vanilla+')];
  it.each([
    [{ serverProfilePins: { s1: 'p2' }, activeProfileId: 'p1' }, 'p2', 'Vanilla+'],
    [{ serverProfilePins: {}, activeProfileId: 'p1' }, 'p1', 'Night Ops'],
    [{ serverProfilePins: { s1: 'gone' }, activeProfileId: 'p1' }, 'gone', null],
    [{ serverProfilePins: {}, activeProfileId: null }, null, null]
  ])('%j launches with %s', (config, id, name) => {
    const p = launchProfile('s1', config, profiles);
    expect(p.id).toBe(id);
    expect(p.name).toBe(name);
  });

  it('encodes the profile name into the link', () => {
    expect(joinLinkFor('1.2.3.4:2001', null)).toBe('reforger://join/1.2.3.4:2001');
    expect(joinLinkFor('1.2.3.4:2001', 'Night Ops & Co')).toBe('reforger://join/1.2.3.4:2001?p=Night%20Ops%20%26%20Co');
  });
});

describe('pre-flight report', () => {
  it('a server without mods is vanilla and full', () => {
    const r = report([]);
    expect(preflightLines(r)).toEqual([{ text: 'Vanilla — no mods required', mark: 'OK', tone: 'ok' }]);
    expect(preflightPercent(r)).toBe(100);
  });

  it('lists each kind with its count and download size', () => {
    const r = report([
      ['current', null],
      ['needsUpdate', 1048576],
      ['needsUpdate', 2 * 1048576],
      ['cachedOtherVersion', null],
      ['missing', 5 * 1048576],
      ['missing', null]
    ]);
    expect(preflightLines(r).map((l) => [l.text, l.mark])).toEqual([
      ['1 mod current', 'OK'],
      ['2 updates — game fetches in lobby', '~3 MB'],
      ['1 held in cache, wrong version active', 'RELINK'],
      ['2 not in library — fetched on join', 'at least 5 MB']
    ]);
    expect(preflightPercent(r)).toBe(33);
  });

  // Sizes the workshop did not give are not counted as nothing (38 unknown once read "~1 KB").
  it.each([
    ['every size known', [['missing', 1048576], ['missing', 2 * 1048576]], '~3 MB'],
    ['none known', [['missing', null], ['missing', null]], 'size unknown'],
    ['one of many known', [['missing', null], ['missing', 4 * 1048576], ['missing', null]], 'at least 4 MB'],
    ['updates follow the same rule', [['needsUpdate', null]], 'size unknown']
  ] as [string, [PreflightItem['status'], number | null][], string][])('%s', (_name, statuses, mark) => {
    const lines = preflightLines(report(statuses));
    expect(lines[lines.length - 1].mark).toBe(mark);
  });

  it('while the workshop is still asked, a group with sizes missing says so', () => {
    const r = report([['missing', 1048576], ['missing', null], ['needsUpdate', 1048576]]);
    expect(preflightLines(r, true).map((l) => l.mark)).toEqual(['OK', '~1 MB', 'sizing…']);
    expect(preflightLines(r, false).map((l) => l.mark)).toEqual(['OK', '~1 MB', 'at least 1 MB']);
  });

  it('a mod that failed its check is not counted ready, and a profile without a library is no OK', () => {
    const r = report([['current', null], ['failedCheck', 1048576]]);
    expect(preflightLines(r).map((l) => [l.text, l.mark])).toEqual([
      ['1 mod current', 'OK'],
      ['1 installed, failed its check — repair in Mods', 'REPAIR']
    ]);
    expect(preflightPercent(r)).toBe(50);
    for (const items of [[], [['current', null]]] as [PreflightItem['status'], number | null][][]) {
      const lines = preflightLines({ ...report(items), libraryMissing: true });
      expect(lines[0]).toEqual({ text: 'No mod library chosen — the profile cannot be set up (Settings → Library)', mark: 'NO LIBRARY', tone: 'bad' });
      expect(lines.some((l) => l.mark === 'OK')).toBe(false);
    }
  });

  it.each([
    [[['current', null], ['current', null]], ['2 mods current'], 100],
    [[['missing', null]], ['0 mods current', '1 not in library — fetched on join'], 0],
    [[['current', null], ['cachedOtherVersion', null], ['needsUpdate', 10]], ['1 mod current', '1 update — game fetches in lobby', '1 held in cache, wrong version active'], 67]
  ] as [[PreflightItem['status'], number | null][], string[], number][])('%j', (statuses, texts, percent) => {
    const r = report(statuses);
    expect(preflightLines(r).map((l) => l.text)).toEqual(texts);
    expect(preflightPercent(r)).toBe(percent);
  });
});

describe('direct connect address', () => {
  it.each([
    ['172.96.140.12:2001', { host: '172.96.140.12', port: 2001 }],
    ['  play.example-host.net:20 ', { host: 'play.example-host.net', port: 20 }],
    ['LOCALHOST:65535', { host: 'LOCALHOST', port: 65535 }],
    ['1.2.3.4', null],
    ['1.2.3.4:5', null],
    ['1.2.3.4:123456', null],
    ['1.2.3.4:70000', null],
    ['host name:2001', null],
    ['host_name:2001', null],
    [':2001', null],
    ['', null]
  ])('%j', (text, expected) => expect(parseAddress(text)).toEqual(expected));

  it('makes an entry that may be launched although its status is unknown', () => {
    const e = directEntry('10.0.0.5', 2302);
    expect(e).toMatchObject({ id: 'direct-10.0.0.5:2302', name: 'Direct — 10.0.0.5:2302', ip: '10.0.0.5', port: 2302, portQuery: 2302, status: 'unknown', platforms: ['PLATFORM_PC'], mods: [] });
    expect(canLaunch(e)).toBe(true);
    expect(canLaunch(server('1', { status: 'offline' }))).toBe(false);
    expect(canLaunch(server('1'))).toBe(true);
  });
});

describe('pinning a profile to a server', () => {
  it('sets, replaces and removes one server\'s pin, leaving the others, and Play then uses it', () => {
    const config = sampleConfig({ activeProfileId: 'a', serverProfilePins: { other: 'p1' } });
    pinChange('s1', 'p2')(config);
    expect(config.serverProfilePins).toEqual({ other: 'p1', s1: 'p2' });
    expect(launchProfile('s1', config, [profile('p2', 'Night')]).name).toBe('Night');
    pinChange('s1', 'p1')(config);
    expect(config.serverProfilePins.s1).toBe('p1');
    pinChange('s1', null)(config);
    expect(config.serverProfilePins).toEqual({ other: 'p1' });
    expect(launchProfile('s1', config, []).id).toBe('a');
  });
});
