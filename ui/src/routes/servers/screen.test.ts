import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PingTarget, PreflightReport, ServerPage, ServerQueryOpts } from '$lib/bridge/types';
import { deferred, makeStore, memoryStorage, sampleState } from '$lib/testing/fakes';
import { server } from './fixtures';
import { PanelChecks } from './panel.svelte';
import { ServersScreen } from './screen.svelte';
import { MEMORY_KEY, REFRESH_MS, SEARCH_DEBOUNCE_MS } from './servers';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** A directory of `total` servers in pages of 100, linked by "next-N" keys. */
function directory(total: number) {
  const calls: ServerQueryOpts[] = [];
  const fetchServers = vi.fn(async (opts: ServerQueryOpts): Promise<ServerPage> => {
    calls.push(opts);
    const page = opts.nextKey ? Number(opts.nextKey.slice(5)) : 0;
    const servers = Array.from({ length: Math.max(0, Math.min(100, total - page * 100)) }, (_, i) =>
      server(`${opts.search ?? ''}${page * 100 + i}`, { ip: `127.0.0.${(i % 200) + 1}` })
    );
    return { servers, nextKey: (page + 1) * 100 < total ? `next-${page + 1}` : null, totalEstimate: total };
  });
  return { fetchServers, calls };
}

/** A pre-flight that finds nothing to fetch, for the tests that do not look at the panel. */
const vanilla = async (): Promise<PreflightReport> => ({ items: [], okCount: 0, downloadBytes: 0, profileId: null });

function screen(opts: { fetchServers?: (o: ServerQueryOpts) => Promise<ServerPage>; stored?: string; hidden?: boolean; pingHosts?: (t: PingTarget[]) => Promise<{ id: string; ms: number | null }[]> } = {}) {
  const { store } = makeStore();
  store.setState(sampleState());
  const storage = memoryStorage(opts.stored ? { [MEMORY_KEY]: opts.stored } : {});
  const pingHosts = vi.fn(opts.pingHosts ?? (async (t: PingTarget[]) => t.map((x) => ({ id: x.id, ms: 30 }))));
  const s = new ServersScreen({
    fetchServers: opts.fetchServers ?? directory(150).fetchServers,
    pingHosts,
    preflight: vanilla,
    store,
    storage: () => storage,
    hidden: () => opts.hidden ?? false,
    now: () => 1_000
  });
  return { s, store, storage, pingHosts };
}

describe('loading the directory', () => {
  it('stops after 30 pages of 100, shows rows as pages arrive and counts the live servers', async () => {
    const dir = directory(7000);
    const { s, store } = screen({ fetchServers: dir.fetchServers });
    const counts: number[] = [];
    dir.fetchServers.mockImplementation(async (o) => {
      counts.push(s.servers.length);
      return directory(7000).fetchServers(o);
    });
    await s.load(true);
    expect(dir.fetchServers).toHaveBeenCalledTimes(30);
    expect(counts.slice(0, 4)).toEqual([0, 100, 200, 300]);
    expect(s.servers).toHaveLength(3000);
    expect(s.kicker).toBe('3000 live · 3000 servers · 1 s ago');
    expect(store.liveServerCount).toBe(3000);
    expect(s.loading).toBe(false);
  });

  it('sends the trimmed search on the first page only, and pageSize 100 always', async () => {
    const dir = directory(250);
    const { s, store } = screen({ fetchServers: dir.fetchServers, stored: JSON.stringify({ search: '  night ' }) });
    await s.load(true);
    expect(store.liveServerCount).toBeNull();
    expect(dir.calls).toEqual([
      { search: 'night', nextKey: null, pageSize: 100 },
      { search: null, nextKey: 'next-1', pageSize: 100 },
      { search: null, nextKey: 'next-2', pageSize: 100 }
    ]);
  });

  it('drops a load that a newer one overtook', async () => {
    const slow = deferred<ServerPage>();
    const fetchServers = vi.fn<(o: ServerQueryOpts) => Promise<ServerPage>>()
      .mockReturnValueOnce(slow.promise)
      .mockResolvedValueOnce({ servers: [server('new')], nextKey: null, totalEstimate: 1 });
    const { s } = screen({ fetchServers });
    const first = s.load(true);
    await s.load(true);
    slow.resolve({ servers: [server('stale')], nextKey: null, totalEstimate: 1 });
    await first;
    expect(s.servers.map((x) => x.id)).toEqual(['new']);
    expect(s.loading).toBe(false);
  });

  it('a stopped screen drops the running load', async () => {
    const slow = deferred<ServerPage>();
    const { s } = screen({ fetchServers: () => slow.promise });
    const running = s.load(true);
    s.stop();
    slow.resolve({ servers: [server('late')], nextKey: null, totalEstimate: 1 });
    await running;
    expect(s.servers).toEqual([]);
  });

  it('failures: kept in place with no list, a toast in the foreground, silence in the background', async () => {
    const fail = vi.fn(async (): Promise<ServerPage> => Promise.reject('No signal from BattleMetrics relay (HTTP 503)'));
    const { s, store } = screen({ fetchServers: fail });
    await s.load(true);
    expect(s.error).toBe('No signal from BattleMetrics relay (HTTP 503)');
    expect(s.waitingForFirst).toBe(false);

    fail.mockImplementationOnce(async () => ({ servers: [server('1')], nextKey: null, totalEstimate: 1 }));
    await s.load(true);
    expect(s.error).toBeNull();
    await s.load(false);
    expect(store.toasts).toEqual([]);
    await s.load(true);
    expect(store.toasts.map((t) => [t.kind, t.title, t.body])).toEqual([['error', 'Relay refresh failed', 'Showing the last good list.']]);
    expect(s.servers.map((x) => x.id)).toEqual(['1']);
    expect([s.loading, s.refreshing]).toEqual([false, false]);
  });

  it('clears a stored selection that the load no longer returns, keeps one it does', async () => {
    const a = screen({ stored: JSON.stringify({ selectedId: 'gone' }) });
    await a.s.load(true);
    expect(a.s.memory.selectedId).toBeNull();
    const b = screen({ stored: JSON.stringify({ selectedId: '120' }) });
    await b.s.load(true);
    expect(b.s.selected?.id).toBe('120');
  });

  it('types quickly: one load, 350 ms after the last key', async () => {
    const dir = directory(10);
    const { s } = screen({ fetchServers: dir.fetchServers });
    for (const text of ['n', 'ni', 'nig', 'night']) {
      s.setSearch(text);
      await vi.advanceTimersByTimeAsync(200);
    }
    expect(dir.fetchServers).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS - 200);
    expect(dir.calls).toEqual([{ search: 'night', nextKey: null, pageSize: 100 }]);
  });

  it('refreshes in the background every two minutes, only while visible and idle', async () => {
    let hidden = false;
    const dir = directory(10);
    const { store } = makeStore();
    store.setState(sampleState());
    const s = new ServersScreen({ fetchServers: dir.fetchServers, pingHosts: async () => [], preflight: vanilla, store, storage: () => null, hidden: () => hidden });
    s.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(dir.fetchServers).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(REFRESH_MS);
    expect(dir.fetchServers).toHaveBeenCalledTimes(2);
    hidden = true;
    await vi.advanceTimersByTimeAsync(REFRESH_MS * 2);
    expect(dir.fetchServers).toHaveBeenCalledTimes(2);
    s.stop();
    hidden = false;
    await vi.advanceTimersByTimeAsync(REFRESH_MS * 2);
    expect(dir.fetchServers).toHaveBeenCalledTimes(2);
  });
});

describe('memory, watching and direct connect', () => {
  it('writes the memory whole, and a refusing storage is ignored', () => {
    const { s, storage } = screen();
    s.sortBy('name');
    s.saveMemory();
    expect(JSON.parse(storage.getItem(MEMORY_KEY)!)).toMatchObject({ sortCol: 'name', sortDir: 'asc', tab: 'all' });
    storage.setItem = () => {
      throw new Error('quota');
    };
    expect(() => s.saveMemory()).not.toThrow();
  });

  it('a star whose save fails springs back', async () => {
    const { store } = makeStore({ saveConfig: async () => Promise.reject('Could not write config: disk full') });
    store.setState(sampleState({ favorites: ['a'] }));
    const s = new ServersScreen({ fetchServers: directory(0).fetchServers, pingHosts: async () => [], preflight: vanilla, store, storage: () => null, hidden: () => false });
    const saving = s.toggleWatch('b');
    expect(s.favorites.has('b')).toBe(true);
    await saving;
    expect([...s.favorites]).toEqual(['a']);
    expect(store.toasts.map((t) => t.title)).toEqual(['Config not saved']);
  });

  it('tune in selects a listed address or puts a direct entry on top', async () => {
    const { s } = screen({ fetchServers: async () => ({ servers: [server('x', { ip: '127.0.0.9', port: 2001 })], nextKey: null, totalEstimate: 1 }) });
    await s.load(true);
    s.tuneIn('127.0.0.9', 2001);
    expect(s.memory.selectedId).toBe('x');
    s.tuneIn('127.0.0.9', 2002);
    s.tuneIn('127.0.0.9', 2002);
    expect(s.servers.map((x) => x.id)).toEqual(['direct-127.0.0.9:2002', 'x']);
    expect(s.selected?.name).toBe('Direct — 127.0.0.9:2002');
  });
});

describe('pinging', () => {
  it('asks shown online rows in batches of 12, one call at a time, and asks a failed batch again', async () => {
    let inFlight = 0;
    let most = 0;
    let failOnce = true;
    const { s, pingHosts } = screen({
      fetchServers: directory(30).fetchServers,
      pingHosts: async (targets) => {
        most = Math.max(most, ++inFlight);
        await new Promise((r) => setTimeout(r, 10));
        inFlight--;
        if (failOnce && targets[0].id === '12') {
          failOnce = false;
          throw new Error('boom');
        }
        return targets.map((t) => ({ id: t.id, ms: t.id === '0' ? null : 40 }));
      }
    });
    await s.load(true);
    await vi.advanceTimersByTimeAsync(100);
    expect(pingHosts.mock.calls.map((c) => c[0].length)).toEqual([12, 12, 6]);
    expect(most).toBe(1);
    expect(s.pings.get('0')).toBe('lost');
    expect(s.pings.get('13')).toBeUndefined();
    s.requestPings(s.rows);
    await vi.advanceTimersByTimeAsync(100);
    expect(pingHosts.mock.calls.at(-1)![0].map((t) => t.id)).toEqual(['12', '13', '14', '15', '16', '17', '18', '19', '20', '21', '22', '23']);
    expect(s.pings.size).toBe(30);
  });
});

describe('detail panel checks', () => {
  it('drops a ping or report that arrives after the selection moved on', async () => {
    const pings = [deferred<{ id: string; ms: number | null }[]>(), deferred<{ id: string; ms: number | null }[]>()];
    const reports = [deferred<never>(), deferred<never>()];
    let n = 0;
    let m = 0;
    const toasts: string[] = [];
    const checks = new PanelChecks({
      pingHosts: () => pings[n++].promise,
      // The quick answers (known sizes only) never come here.
      preflight: (_mods, _profile, lookUpSizes) => (lookUpSizes === false ? new Promise<never>(() => {}) : reports[m++].promise),
      toast: (_k, title) => toasts.push(title)
    });
    checks.run(server('a'), null);
    checks.run(server('b'), null);
    pings[1].resolve([{ id: 'b', ms: 20 }]);
    pings[0].resolve([{ id: 'a', ms: 99 }]);
    reports[0].reject('late failure');
    await vi.advanceTimersByTimeAsync(0);
    expect(checks.ping).toBe(20);
    expect(checks.pinging).toBe(false);
    expect(checks.checking).toBe(true);
    expect(toasts).toEqual([]);
    expect(checks.failure).toBeNull();
    reports[1].reject('Pre-flight down');
    await vi.advanceTimersByTimeAsync(0);
    expect(toasts).toEqual(['Pre-flight failed']);
    expect(checks.failure).toBe('Pre-flight down');
    expect(checks.checking).toBe(false);
    checks.clear();
    expect(checks.failure).toBeNull();
  });

  it('shows the quick report while the workshop is still asked, then the full one', async () => {
    const missing = (sizeBytes: number | null) => ({
      items: [{ mod: { modId: 'AAAA000000000001', name: 'A', version: '1' }, status: 'missing' as const, localVersion: null, sizeBytes }],
      okCount: 0, downloadBytes: sizeBytes ?? 0, profileId: null
    });
    const quick = [deferred<ReturnType<typeof missing>>(), deferred<ReturnType<typeof missing>>()];
    const full = [deferred<ReturnType<typeof missing>>(), deferred<ReturnType<typeof missing>>()];
    let q = 0;
    let f = 0;
    const checks = new PanelChecks({
      pingHosts: async () => [],
      preflight: (_mods, _profile, lookUpSizes) => (lookUpSizes === false ? quick[q++] : full[f++]).promise,
      toast: () => {}
    });
    checks.run(server('a'), null);
    expect(checks.checking).toBe(true);
    quick[0].resolve(missing(null));
    await vi.advanceTimersByTimeAsync(0);
    expect(checks.checking).toBe(false);
    expect(checks.sizing).toBe(true);
    expect(checks.report?.items[0].sizeBytes).toBeNull();
    full[0].resolve(missing(2048));
    await vi.advanceTimersByTimeAsync(0);
    expect(checks.sizing).toBe(false);
    expect(checks.report?.items[0].sizeBytes).toBe(2048);

    // A quick answer that comes after the full one does not replace it.
    checks.run(server('a'), null);
    full[1].resolve(missing(4096));
    await vi.advanceTimersByTimeAsync(0);
    quick[1].resolve(missing(null));
    await vi.advanceTimersByTimeAsync(0);
    expect(checks.report?.items[0].sizeBytes).toBe(4096);
    expect(checks.sizing).toBe(false);
  });

  it('an empty or failed ping answer reads lost', async () => {
    const checks = new PanelChecks({ pingHosts: async () => [], preflight: async () => ({ items: [], okCount: 0, downloadBytes: 0, profileId: null }), toast: () => {} });
    checks.run(server('a'), null);
    await vi.advanceTimersByTimeAsync(0);
    expect(checks.ping).toBe('lost');
    expect(checks.report?.items).toEqual([]);
  });
});

describe('the kept list', () => {
  const DAY = 24 * 3600_000;
  function kept(cache: { savedAt: number; servers: ReturnType<typeof server>[] } | null, over: { stored?: string } = {}) {
    const { store } = makeStore();
    store.setState(sampleState());
    const first = deferred<ServerPage>();
    const fetchServers = vi.fn(() => first.promise);
    const saveCache = vi.fn(async () => null);
    const storage = memoryStorage(over.stored ? { [MEMORY_KEY]: over.stored } : {});
    const s = new ServersScreen({
      fetchServers, pingHosts: async () => [], preflight: vanilla, store, storage: () => storage, hidden: () => false,
      loadCache: async () => cache, saveCache, now: () => 10 * DAY, wallNow: () => 10 * DAY
    });
    return { s, first, saveCache };
  }
  const fresh = { servers: [server('f1'), server('f2')], nextKey: null, totalEstimate: 2 };

  it('is shown, marked, before the directory answers, and the whole fresh list replaces and is kept', async () => {
    const k = kept({ savedAt: 10 * DAY - 5 * 60_000, servers: [server('c1'), server('c2'), server('c3')] });
    k.s.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(k.s.rows.map((r) => r.id)).toEqual(['c1', 'c2', 'c3']);
    expect(k.s.kicker).toBe('Cached list · 5 min ago');
    expect(k.s.waitingForFirst).toBe(false);
    k.first.resolve(fresh);
    await vi.advanceTimersByTimeAsync(0);
    expect(k.s.servers.map((r) => r.id)).toEqual(['f1', 'f2']);
    expect(k.s.cachedAt).toBeNull();
    expect(k.s.kicker).toBe('2 live · 2 servers · 1 s ago');
    expect(k.saveCache).toHaveBeenCalledWith(fresh.servers);
    k.s.stop();
  });

  it.each([
    ['older than a day', { savedAt: 9 * DAY - 1, servers: [server('c1')] }, ''],
    ['from the future', { savedAt: 11 * DAY, servers: [server('c1')] }, ''],
    ['none kept', null, ''],
    ['a search is on', { savedAt: 10 * DAY, servers: [server('c1')] }, JSON.stringify({ search: 'night' })]
  ])('is not shown when %s', async (_what, cache, stored) => {
    const k = kept(cache, { stored });
    k.s.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(k.s.servers).toEqual([]);
    expect(k.s.kicker).toBe('contacting the relay…');
    k.first.resolve(fresh);
    await vi.advanceTimersByTimeAsync(0);
    // A searched list is not the whole directory: it is not kept.
    expect(k.saveCache).toHaveBeenCalledTimes(stored ? 0 : 1);
    k.s.stop();
  });

  it('stays, marked, when the fresh load fails', async () => {
    const k = kept({ savedAt: 10 * DAY - 1000, servers: [server('c1')] });
    k.s.start();
    await vi.advanceTimersByTimeAsync(0);
    k.first.reject('No signal from BattleMetrics relay (HTTP 503)');
    await vi.advanceTimersByTimeAsync(0);
    expect(k.s.servers.map((r) => r.id)).toEqual(['c1']);
    expect(k.s.kicker).toBe('Cached list · 1 s ago');
    expect(k.saveCache).not.toHaveBeenCalled();
    k.s.stop();
  });
});

describe('watched servers', () => {
  it('fetches those outside the list by id, keeps unknown ones as stand-ins and confirms all live', async () => {
    const { store } = makeStore();
    store.setState(sampleState({ favorites: ['1', 'far', 'lost'] }));
    const fetchServer = vi.fn(async (id: string): Promise<ServerPage> => {
      if (id === 'lost') throw 'No signal from BattleMetrics relay (HTTP 404)';
      return { servers: [server(id, { ip: '127.0.0.77', players: 30 })], nextKey: null, totalEstimate: null };
    });
    const a2sPing = vi.fn(async (targets: { host: string; port: number }[]) =>
      targets.map((t) => ({
        host: t.host, port: t.port, ok: true, pingMs: 2, name: null, players: t.host === '127.0.0.77' ? 35 : 11, maxPlayers: 64,
        scenario: null, version: '1.3', error: null
      }))
    );
    const s = new ServersScreen({
      fetchServers: directory(3).fetchServers, pingHosts: async () => [], preflight: vanilla, store, storage: () => null, hidden: () => false,
      fetchServer, a2sPing, now: () => 5_000
    });
    await s.load(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchServer.mock.calls.map((c) => c[0])).toEqual(['far', 'lost']);
    expect(s.extras.map((e) => [e.id, e.status])).toEqual([['far', 'online'], ['lost', 'gone']]);
    expect(s.live.get('1')).toMatchObject({ ok: true, players: 11 });
    expect(s.live.get('far')).toMatchObject({ ok: true, players: 35 });
    expect(s.live.has('lost')).toBe(false);
    // Only the watched tab lists them.
    expect(s.rows.map((r) => r.id)).not.toContain('far');
    s.memory.tab = 'favourites';
    expect(s.rows.map((r) => r.id).sort()).toEqual(['1', 'far', 'lost']);
  });
});

describe('the selection across list replacements', () => {
  const page = (...ids: string[]): ServerPage => ({ servers: ids.map((id) => server(id)), nextKey: null, totalEstimate: ids.length });
  const a2sAnswer = (players: number) => async (targets: { host: string; port: number }[]) =>
    targets.map((t) => ({ host: t.host, port: t.port, ok: true, pingMs: 2, name: null, players, maxPlayers: 64, scenario: null, version: null, error: null }));

  function watching(favorites: string[], fetchServers: (o: ServerQueryOpts) => Promise<ServerPage>, over: Partial<ConstructorParameters<typeof ServersScreen>[0]> = {}) {
    const { store } = makeStore();
    store.setState(sampleState({ favorites }));
    return new ServersScreen({ fetchServers, pingHosts: async () => [], preflight: vanilla, store, storage: () => null, hidden: () => false, now: () => 1_000, ...over });
  }

  it('an earlier search answering in the pause after the text changed neither replaces the list nor the selection', async () => {
    const early = deferred<ServerPage>();
    const fetchServers = vi.fn(async (o: ServerQueryOpts) => (o.search === 'ot' ? early.promise : o.search === 'loud' ? page('loud') : page('loud', 'other')));
    const s = watching([], fetchServers);
    await s.load(true);
    s.setSearch('ot');
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    s.setSearch('loud');
    s.select('loud');
    early.resolve(page('other'));
    await vi.advanceTimersByTimeAsync(0);
    expect(s.servers.map((x) => x.id)).toEqual(['loud', 'other']);
    expect(s.memory.selectedId).toBe('loud');
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    expect(s.servers.map((x) => x.id)).toEqual(['loud']);
    expect(s.selected?.id).toBe('loud');
    expect([s.loading, s.refreshing]).toEqual([false, false]);
  });

  it('a watched server a new list leaves out stays selected and listed while it is looked up by id', async () => {
    const lookup = deferred<ServerPage>();
    let list = page('w', 'x');
    const s = watching(['w'], async () => list, { fetchServer: () => lookup.promise });
    await s.load(true);
    s.select('w');
    s.memory.tab = 'favourites';
    list = page('x');
    await s.load(true);
    // Until the look-up answers it is shown as last seen.
    expect(s.memory.selectedId).toBe('w');
    expect(s.selected?.id).toBe('w');
    expect(s.rows.map((r) => r.id)).toEqual(['w']);
    lookup.resolve({ servers: [server('w', { players: 33 })], nextKey: null, totalEstimate: null });
    await vi.advanceTimersByTimeAsync(0);
    expect(s.selected?.players).toBe(33);

    // Without look-ups by id, a server the list no longer holds is no longer selected.
    const plain = watching(['w'], async () => list);
    plain.select('w');
    await plain.load(true);
    expect(plain.memory.selectedId).toBeNull();
  });

  it('an older live answer never overwrites a newer one', async () => {
    const slow = deferred<Awaited<ReturnType<ReturnType<typeof a2sAnswer>>>>();
    let calls = 0;
    const s = watching([], async () => page('a'), {
      a2sPing: async (t) => (++calls === 1 ? slow.promise : a2sAnswer(30)(t))
    });
    await s.load(true);
    s.select('a');
    const first = s.confirmSelected();
    await s.confirmSelected();
    expect(s.live.get('a')).toMatchObject({ ok: true, players: 30 });
    slow.resolve([]);
    await first;
    expect(s.live.get('a')).toMatchObject({ ok: true, players: 30 });
  });

  it('says while a load waits for the directory, counting down, and stops saying it when the load ends', async () => {
    let clock = 10_000;
    const answer = deferred<ServerPage>();
    const s = watching([], () => answer.promise, { now: () => clock });
    const loading = s.load(true);
    expect(s.busyLine).toBeNull();
    s.directoryWait(3000);
    expect(s.busyLine).toBe('Directory busy — refreshing in 3 s');
    clock += 1200;
    s.tick();
    expect(s.busyLine).toBe('Directory busy — refreshing in 2 s');
    answer.resolve(page('a'));
    await loading;
    expect(s.busyLine).toBeNull();
    // A wait told while no load runs (a look-up by id, say) is not this screen's refresh.
    s.directoryWait(3000);
    expect(s.busyLine).toBeNull();
  });
});
