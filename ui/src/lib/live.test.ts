import { describe, expect, it, vi } from 'vitest';
import type { A2sResult, A2sTarget, ServerPage } from '$lib/bridge/types';
import { server } from '../routes/servers/fixtures';
import { confirmLive, fetchByIds, isFull, relayDisagrees, shortAge, shownFigures, sourceLabel, type Live } from './live';

const answer = (t: A2sTarget, players: number, maxPlayers = 64): A2sResult => ({
  host: t.host, port: t.port, ok: true, pingMs: 3, name: 'x', players, maxPlayers, scenario: null, version: '1.3.0', error: null
});
const live = (players: number, at = 0, maxPlayers = 64): Live => ({ ok: true, players, maxPlayers, version: '1.3.0', at });

describe('figures and their source', () => {
  it.each([
    [0, '0 s'], [4_900, '4 s'], [59_999, '59 s'], [60_000, '1 min'], [3_599_000, '59 min'], [7_200_000, '2 h']
  ])('age %d ms reads %s', (ms, text) => expect(shortAge(ms)).toBe(text));

  it('a live answer wins over the relay, with its own age; silence falls back to the relay', () => {
    const s = server('1', { players: 10, maxPlayers: 64, version: '1.2.0' });
    expect(shownFigures(s, live(15, 0, 60))).toEqual({ players: 15, maxPlayers: 60, version: '1.3.0' });
    expect(sourceLabel(live(15, 1_000), 0, 5_000)).toEqual({ text: 'live · 4 s', live: true });
    expect(shownFigures(s, { ok: false, at: 0 })).toEqual({ players: 10, maxPlayers: 64, version: '1.2.0' });
    expect(sourceLabel({ ok: false, at: 0 }, 0, 125_000)).toEqual({ text: 'relay · 2 min', live: false });
    expect(sourceLabel(undefined, null, 5)).toEqual({ text: 'relay', live: false });
  });

  it.each([
    [10, 12, null], [10, 13, 10], [10, 7, 10], [10, 8, null]
  ])('relay %d, server %d: the panel says %s', (relay, own, says) =>
    expect(relayDisagrees(server('1', { players: relay }), live(own))).toBe(says));

  it('full by the figures shown', () => {
    expect(isFull(server('1', { players: 64, maxPlayers: 64 }), undefined)).toBe(true);
    expect(isFull(server('1', { players: 64, maxPlayers: 64 }), live(63))).toBe(false);
    expect(isFull(server('1', { players: 0, maxPlayers: 0 }), undefined)).toBe(false);
  });
});

describe('confirmLive', () => {
  it('asks each query address once and answers every server by id', async () => {
    const a = server('a', { ip: '127.0.0.2', portQuery: 17777 });
    const b = server('b', { ip: '127.0.0.2', portQuery: 17777 }); // same address as a
    const c = server('c', { ip: '127.0.0.3', portQuery: null, port: 2302 });
    const d = server('d', { ip: '127.0.0.4', portQuery: 17000 });
    const a2s = vi.fn(async (targets: A2sTarget[]) =>
      // answers out of order; d does not answer
      targets.filter((t) => t.host !== '127.0.0.4').reverse().map((t) => answer(t, t.host === '127.0.0.2' ? 5 : 7))
    );
    const got = await confirmLive(a2s, [a, b, c, d], () => 9);
    expect(a2s).toHaveBeenCalledWith([
      { host: '127.0.0.2', port: 17777 }, { host: '127.0.0.3', port: 2302 }, { host: '127.0.0.4', port: 17000 }
    ]);
    expect(Object.fromEntries(got)).toEqual({ a: live(5, 9), b: live(5, 9), c: live(7, 9), d: { ok: false, at: 9 } });
  });

  it('a failed call counts every server as silent', async () => {
    const got = await confirmLive(() => Promise.reject('socket'), [server('a')], () => 1);
    expect(got.get('a')).toEqual({ ok: false, at: 1 });
  });
});

describe('fetchByIds', () => {
  it('keeps at most the limit in flight and tells found, gone and failed apart, in order', async () => {
    let inFlight = 0;
    let most = 0;
    const fetchServer = vi.fn(async (id: string): Promise<ServerPage> => {
      most = Math.max(most, ++inFlight);
      await new Promise((r) => setTimeout(r, 1));
      inFlight--;
      if (id === 'gone') throw 'No signal from BattleMetrics relay (HTTP 404)';
      if (id === 'down') throw 'No signal from BattleMetrics relay after retries (timeout)';
      return { servers: id === 'empty' ? [] : [server(id)], nextKey: null, totalEstimate: null };
    });
    const ids = [...Array.from({ length: 20 }, (_, i) => `s${i}`), 'gone', 'down', 'empty'];
    const got = await fetchByIds(fetchServer, ids, 8);
    expect(most).toBe(8);
    expect(fetchServer).toHaveBeenCalledTimes(ids.length);
    expect(got.slice(0, 2)).toEqual([{ kind: 'found', server: server('s0') }, { kind: 'found', server: server('s1') }]);
    expect(got.slice(20)).toEqual([{ kind: 'gone' }, { kind: 'failed' }, { kind: 'gone' }]);
  });
});
