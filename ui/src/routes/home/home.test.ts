import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LastSession, LocalMod, PreflightReport, ServerPage } from '$lib/bridge/types';
import { localMod, sampleConfig } from '$lib/testing/fakes';
import { server, mod } from '../servers/fixtures';
import { FOLLOWED_MOD, homePreflightLine, leadLine, sessionLine, trafficCards, watchFigures } from './home';
import { HomeData } from './home.svelte';

const session: LastSession = {
  serverId: 's1', serverName: 'Night Ops', connect: '1.2.3.4:2001', scenario: 'Conflict - Everon', modCount: 3,
  profileId: 'p1', profileName: 'Night Ops', at: '2026-06-01T10:00:00.000Z'
};

function report(ok: number, n: number): PreflightReport {
  const items = Array.from({ length: n }, (_, i) => ({ mod: mod(`M${i}`), status: i < ok ? 'current' : 'missing', localVersion: null, sizeBytes: null }) as const);
  return { items: [...items], okCount: ok, downloadBytes: 0, profileId: null };
}

describe('texts', () => {
  it('lead line with and without a session', () => {
    expect(leadLine(null)).toBe('No contact logged yet. The receiver is listening.');
    expect(leadLine(session, Date.parse('2026-06-01T10:30:00Z'))).toBe('Last contact 30 min ago — Night Ops. The frequency is still open.');
  });

  it.each([
    [{}, '1.2.3.4:2001 · Conflict - Everon · 3 mods · profile Night Ops'],
    [{ scenario: null, profileName: null, modCount: 0 }, '1.2.3.4:2001 · 0 mods']
  ])('session line %j', (over, line) => expect(sessionLine({ ...session, ...over })).toBe(line));

  it.each([
    [0, 0, 'Pre-flight: vanilla — nothing to fetch'],
    [4, 4, 'Pre-flight: all 4 mods current — nothing to fetch'],
    [1, 4, 'Pre-flight: 1/4 current — 3 resolved in lobby']
  ])('pre-flight %d of %d', (ok, n, line) => expect(homePreflightLine(report(ok, n))).toBe(line));

  it('pre-flight names a mod that failed its check apart from what the lobby fetches, and a missing library first', () => {
    const r = report(1, 4);
    r.items[1].status = 'failedCheck';
    expect(homePreflightLine(r)).toBe('Pre-flight: 1/4 current — 1 installed, failed its check, 2 resolved in lobby');
    r.items[2].status = r.items[3].status = 'failedCheck';
    expect(homePreflightLine(r)).toBe('Pre-flight: 1/4 current — 3 installed, failed its check');
    expect(homePreflightLine({ ...report(4, 4), libraryMissing: true })).toBe('Pre-flight: no mod library chosen — the profile cannot be set up');
  });

  it.each([
    [{ players: 12, maxPlayers: 64 }, 23, { text: '12 / 64 · 23ms', tone: 'busy' }],
    [{ players: 0, maxPlayers: 64 }, 23, { text: '0 / 64 · 23ms', tone: 'quiet' }],
    [{ players: 5, maxPlayers: 10 }, 'lost', { text: '5 / 10', tone: 'busy' }],
    [{ status: 'offline' }, 23, { text: 'no signal', tone: 'down' }]
  ] as const)('watched %j ping %s', (over, ping, figures) => expect(watchFigures(server('1', over), ping)).toEqual(figures));
});

describe('traffic cards', () => {
  const m = (guid: string, over: Partial<LocalMod> = {}) => ({ ...localMod(guid), ...over });
  const kinds = (mods: LocalMod[]) => trafficCards(mods).map((c) => c.kind);
  const followed = m(FOLLOWED_MOD.toLowerCase(), { name: 'RHS', version: '0.9.1', versionsCached: ['0.9.1', '0.9.2'] });
  const bad = m('B1', { corrupted: true });

  it.each([
    ['nothing special', [m('A')], ['preset']],
    ['the followed mod with one version', [m(FOLLOWED_MOD, { versionsCached: ['1'] })], ['preset']],
    ['the followed mod with two', [followed], ['modUpdate', 'preset', 'versionCache']],
    ['a corrupted mod', [bad, m('B2', { corrupted: true })], ['integrity', 'preset']],
    ['update and corruption hide the cache card', [followed, bad], ['modUpdate', 'integrity', 'preset']],
    ['corruption and another cached mod', [bad, m('C', { versionsCached: ['1', '2'] })], ['integrity', 'preset', 'versionCache']],
    ['a failed check counts as integrity', [m('F', { lastCheck: { at: '', ok: false, checkedFiles: 1, badFiles: [] } })], ['integrity', 'preset']]
  ])('%s', (_what, mods, expected) => expect(kinds(mods)).toEqual(expected));

  it('fills the texts', () => {
    expect(trafficCards([followed, m('C', { versionsCached: ['a', 'b', 'c'] })])).toEqual([
      { kind: 'modUpdate', name: 'RHS', latest: '0.9.2', current: '0.9.1', cached: '0.9.1, 0.9.2' },
      { kind: 'preset' },
      { kind: 'versionCache', count: 2 }
    ]);
  });
});

describe('loading', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const page = (ids: string[]): ServerPage => ({ servers: ids.map((id) => server(id, { mods: [mod('AA')] })), nextKey: 'n', totalEstimate: null });

  function home(favorites: string[], fetchServers = vi.fn(async () => page(['s1', 'w1', 'w2', 'x']))) {
    const store = { loading: { app: true }, config: sampleConfig({ favorites }) };
    const pingHosts = vi.fn(async (t: { id: string }[]) => t.map((x) => ({ id: x.id, ms: x.id === 'w2' ? null : 31 })));
    const preflight = vi.fn(async () => report(1, 1));
    return { data: new HomeData({ fetchServers, pingHosts, preflight, store }), store, fetchServers, pingHosts, preflight };
  }

  it('without a session or watched servers asks the directory nothing', async () => {
    const h = home([]);
    const done = h.data.load(null);
    h.store.loading.app = false;
    await vi.advanceTimersByTimeAsync(100);
    await done;
    expect(h.fetchServers).not.toHaveBeenCalled();
    expect(h.data.watched).toEqual([]);
    expect(h.data.report).toBeNull();
  });

  it('runs the pre-flight first, waits for the store, then lists watched servers in page order', async () => {
    const h = home(['w2', 'gone', 'w1']);
    const done = h.data.load(session);
    await vi.advanceTimersByTimeAsync(500);
    expect(h.preflight).toHaveBeenCalledWith([{ modId: 'AA', name: 'AA', version: '1.0.0' }], 'p1');
    expect(h.data.report?.okCount).toBe(1);
    expect(h.fetchServers).toHaveBeenCalledTimes(1);
    expect(h.data.watched).toBeNull();
    h.store.loading.app = false;
    await vi.advanceTimersByTimeAsync(80);
    await done;
    expect(h.fetchServers).toHaveBeenCalledTimes(2);
    expect(h.pingHosts).toHaveBeenCalledWith([{ id: 'w1', ip: '127.0.0.1' }, { id: 'w2', ip: '127.0.0.1' }]);
    expect(h.data.watched!.map((w) => [w.server.id, w.ping])).toEqual([['w1', 31], ['w2', 'lost']]);
  });

  it('a session server not on the first page, or a failing directory, leaves no line and an empty list', async () => {
    const h = home(['w1'], vi.fn(async () => Promise.reject('down')));
    h.store.loading.app = false;
    await h.data.load({ ...session, serverId: 'elsewhere' });
    expect(h.data.report).toBeNull();
    expect(h.data.watched).toEqual([]);
    const g = home([]);
    g.store.loading.app = false;
    await g.data.load({ ...session, serverId: 'elsewhere' });
    expect(g.preflight).not.toHaveBeenCalled();
  });
});

describe('every watched server', () => {
  it('adds those past the first page by id, marks those the relay lost, and shows live figures', async () => {
    const store = { loading: { app: false }, config: sampleConfig({ favorites: ['w1', 'far', 'lost', 'down'] }) };
    const fetchServers = vi.fn(async () => ({ servers: [server('w1', { players: 20 })], nextKey: 'n', totalEstimate: null }));
    const fetchServer = vi.fn(async (id: string): Promise<ServerPage> => {
      if (id === 'lost') throw 'No signal from BattleMetrics relay (HTTP 404)';
      if (id === 'down') throw 'No signal from BattleMetrics relay after retries (timeout)';
      return { servers: [server(id, { ip: '127.0.0.9', players: 4 })], nextKey: null, totalEstimate: null };
    });
    const a2sPing = vi.fn(async (targets: { host: string; port: number }[]) =>
      targets.map((t) => ({
        host: t.host, port: t.port, ok: t.host === '127.0.0.1', pingMs: 2, name: null, players: 26, maxPlayers: 64,
        scenario: null, version: null, error: null
      }))
    );
    const pingHosts = vi.fn(async (t: { id: string }[]) => t.map((x) => ({ id: x.id, ms: 20 })));
    const data = new HomeData({ fetchServers, fetchServer, a2sPing, pingHosts, preflight: vi.fn(), store, now: () => 7 });
    await data.load(null);
    expect(pingHosts).toHaveBeenCalledWith([{ id: 'w1', ip: '127.0.0.1' }, { id: 'far', ip: '127.0.0.9' }]);
    const rows = data.watched!.map((w) => [w.server.id, watchFigures(w.server, w.ping, w.live).text, w.live?.ok ?? null]);
    expect(rows).toEqual([
      ['w1', '26 / 64 · 20ms', true],
      ['far', '4 / 64 · 20ms', false],
      ['lost', 'not on the relay', null],
      ['down', 'no signal', null]
    ]);
    expect(data.fetchedAt).toBe(7);
  });
});
