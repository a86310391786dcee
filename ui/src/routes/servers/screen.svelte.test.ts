// The screen once started: the reactions it sets going (checks of a new selection, pings of rows
// that come into view, watched servers brought in after a star, the selection's live figures).
// A `.svelte.test.ts` file runs with the page's compiled output, in which effects run.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PingTarget, PreflightReport, ServerPage } from '$lib/bridge/types';
import { makeStore, memoryStorage, profile, sampleState } from '$lib/testing/fakes';
import { pinChange } from './detail';
import { server } from './fixtures';
import { ServersScreen } from './screen.svelte';
import { LIVE_REFRESH_MS, MEMORY_KEY } from './servers';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const vanilla = async (): Promise<PreflightReport> => ({ items: [], okCount: 0, downloadBytes: 0, profileId: null });

describe('the started screen', () => {
  const page = (...servers: ReturnType<typeof server>[]): ServerPage => ({ servers, nextKey: null, totalEstimate: servers.length });
  const a2sFor = (players: number) =>
    vi.fn(async (targets: { host: string; port: number }[]) =>
      targets.map((t) => ({ host: t.host, port: t.port, ok: true, pingMs: 2, name: null, players, maxPlayers: 64, scenario: null, version: null, error: null }))
    );

  function started(first: ServerPage, over: Partial<ConstructorParameters<typeof ServersScreen>[0]> & { favorites?: string[] } = {}) {
    const { store } = makeStore();
    store.setState(sampleState({ favorites: over.favorites ?? [], activeProfileId: 'p1' }));
    store.replaceProfiles([profile('p1', 'Night Ops'), profile('p2', 'Vanilla+')]);
    const storage = memoryStorage();
    let list = first;
    const preflight = vi.fn(vanilla);
    const pingHosts = vi.fn(async (t: PingTarget[]) => t.map((x) => ({ id: x.id, ms: 30 })));
    const s = new ServersScreen({
      fetchServers: async () => list, pingHosts, preflight, store, storage: () => storage, hidden: () => false, now: () => 1_000, ...over
    });
    s.start();
    return { s, store, storage, preflight, pingHosts, setList: (p: ServerPage) => (list = p) };
  }
  /** The profile ids the full pre-flights were asked with (each check also asks a quick one). */
  const checked = (preflight: ReturnType<typeof vi.fn>) => preflight.mock.calls.filter((c) => c[2] !== false).map((c) => c[1]);

  it('select() checks the server once, with the profile its launch uses; a new list holding it keeps it unchecked, one without it clears the panel', async () => {
    const a2sPing = a2sFor(20);
    const k = started(page(server('a'), server('b')), { a2sPing });
    await vi.advanceTimersByTimeAsync(0);
    await k.store.updateConfig(pinChange('a', 'p2'));
    k.s.select('a');
    await vi.advanceTimersByTimeAsync(0);
    expect(checked(k.preflight)).toEqual(['p2']);
    expect(k.s.checks.report).not.toBeNull();
    expect(k.s.live.get('a')).toMatchObject({ ok: true, players: 20 });
    expect(JSON.parse(k.storage.getItem(MEMORY_KEY)!).selectedId).toBe('a');

    k.setList(page(server('a', { players: 50 }), server('c')));
    await k.s.load(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(k.s.selected?.players).toBe(50);
    expect(checked(k.preflight)).toEqual(['p2']);
    expect(k.s.checks.report).not.toBeNull();

    k.s.select('c');
    await vi.advanceTimersByTimeAsync(0);
    expect(checked(k.preflight)).toEqual(['p2', 'p1']);
    k.setList(page(server('a')));
    await k.s.load(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(k.s.selected).toBeNull();
    expect([k.s.checks.report, k.s.checks.checking]).toEqual([null, false]);
    k.s.stop();
  });

  it('the launch profile follows the pin and the active profile, and a recheck asks with it', async () => {
    const k = started(page(server('a')));
    await vi.advanceTimersByTimeAsync(0);
    k.s.select('a');
    await vi.advanceTimersByTimeAsync(0);
    expect(k.s.launchProfile).toEqual({ id: 'p1', name: 'Night Ops', pin: null });
    await k.store.updateConfig(pinChange('a', 'p2'));
    expect(k.s.launchProfile).toEqual({ id: 'p2', name: 'Vanilla+', pin: 'p2' });
    k.s.recheck();
    await k.store.updateConfig(pinChange('a', null));
    k.store.setActiveProfile(null);
    expect(k.s.launchProfile).toEqual({ id: null, name: null, pin: null });
    k.s.recheck();
    expect(checked(k.preflight)).toEqual(['p1', 'p2', null]);
    k.s.stop();
  });

  it('rows shown later are pinged, and a star added after the load brings its server in by id', async () => {
    const fetchServer = vi.fn(async (id: string) => page(server(id, { ip: '127.0.0.50' })));
    const k = started(page(server('a')), { favorites: ['far'], fetchServer });
    await vi.advanceTimersByTimeAsync(0);
    const pinged = () => k.pingHosts.mock.calls.flatMap((c) => c[0].map((t) => t.id));
    expect(k.s.extras.map((e) => e.id)).toEqual(['far']);
    expect(pinged()).toEqual(['a']);
    k.s.memory.tab = 'favourites';
    await vi.advanceTimersByTimeAsync(0);
    expect(pinged()).toEqual(['a', 'far']);

    await k.s.toggleWatch('near');
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchServer.mock.calls.map((c) => c[0])).toEqual(['far', 'far', 'near']);
    expect(k.s.rows.map((r) => r.id)).toEqual(['far', 'near']);
    k.s.stop();
  });

  it('the selection is asked for its own figures every 10 s while the page is seen, and nothing runs after stop', async () => {
    let hidden = false;
    const a2sPing = a2sFor(20);
    const k = started(page(server('a'), server('b')), { a2sPing, hidden: () => hidden });
    await vi.advanceTimersByTimeAsync(0);
    k.s.select('a');
    await vi.advanceTimersByTimeAsync(0);
    const asked = a2sPing.mock.calls.length;
    await vi.advanceTimersByTimeAsync(LIVE_REFRESH_MS);
    expect(a2sPing.mock.calls.length).toBe(asked + 1);
    hidden = true;
    await vi.advanceTimersByTimeAsync(LIVE_REFRESH_MS);
    expect(a2sPing.mock.calls.length).toBe(asked + 1);
    hidden = false;
    k.s.stop();
    k.s.select('b');
    await vi.advanceTimersByTimeAsync(LIVE_REFRESH_MS);
    expect(a2sPing.mock.calls.length).toBe(asked + 1);
    expect(checked(k.preflight)).toEqual(['p1']);
  });
});
