import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { A2sResult, A2sTarget } from '$lib/bridge/types';
import { server } from './fixtures';
import { elapsedText, QUIET_AFTER_MS, SlotWait, WAIT_LIMIT_MS, WAIT_POLL_MS } from './wait.svelte';

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => vi.useRealTimers());

const full = server('7', { name: 'Full House', ip: '127.0.0.9', portQuery: 17001, players: 64, maxPlayers: 64 });

/** A server that answers with `players()` (null: silence) and a wait over it. */
function waiting(players: () => number | null) {
  const asked: A2sTarget[][] = [];
  const a2sPing = vi.fn(async (targets: A2sTarget[]): Promise<A2sResult[]> => {
    asked.push(targets);
    const n = players();
    return targets.map((t) => ({
      host: t.host, port: t.port, ok: n !== null, pingMs: 1, name: null, players: n, maxPlayers: n === null ? null : 64,
      scenario: null, version: null, error: n === null ? 'No reply within 1.5s' : null
    }));
  });
  const play = vi.fn(async () => true);
  const notify = vi.fn();
  // The page's own clock: fake timers move performance.now() along with the timers.
  const wait = new SlotWait({ a2sPing, play, notify });
  return { wait, asked, play, notify };
}

describe('waiting for a slot', () => {
  it('polls every 5 s and joins once, with a notification, when a slot frees', async () => {
    let players = 64;
    const w = waiting(() => players);
    w.wait.start(full);
    await vi.advanceTimersByTimeAsync(0);
    expect(w.asked).toEqual([[{ host: '127.0.0.9', port: 17001 }]]);
    expect(w.wait.text(performance.now())).toBe('Waiting for a slot — 64 / 64 · 0:00');
    await vi.advanceTimersByTimeAsync(WAIT_POLL_MS * 2);
    expect(w.asked).toHaveLength(3);
    expect(w.play).not.toHaveBeenCalled();
    players = 63;
    await vi.advanceTimersByTimeAsync(WAIT_POLL_MS);
    expect(w.play).toHaveBeenCalledTimes(1);
    expect(w.play).toHaveBeenCalledWith(full);
    expect(w.notify).toHaveBeenCalledWith('Slot open on Full House — joining', full);
    expect(w.wait.server).toBeNull();
    await vi.advanceTimersByTimeAsync(WAIT_POLL_MS * 4);
    expect(w.asked).toHaveLength(4);
    expect(w.play).toHaveBeenCalledTimes(1);
  });

  it('stopping ends the polling at once, also with an answer on its way', async () => {
    const w = waiting(() => 64);
    w.wait.start(full);
    await vi.advanceTimersByTimeAsync(WAIT_POLL_MS);
    expect(w.asked).toHaveLength(2);
    w.wait.stop();
    await vi.advanceTimersByTimeAsync(WAIT_POLL_MS * 5);
    expect(w.asked).toHaveLength(2);
    expect(w.wait.ended).toBeNull();
    expect(w.wait.endedFor).toBe('7');
  });

  it('a server silent for a minute ends the wait; answers in between keep it going', async () => {
    let silent = true;
    const w = waiting(() => (silent ? null : 64));
    w.wait.start(full);
    await vi.advanceTimersByTimeAsync(QUIET_AFTER_MS - WAIT_POLL_MS);
    silent = false;
    await vi.advanceTimersByTimeAsync(WAIT_POLL_MS);
    silent = true;
    await vi.advanceTimersByTimeAsync(QUIET_AFTER_MS - WAIT_POLL_MS);
    expect(w.wait.server).not.toBeNull();
    await vi.advanceTimersByTimeAsync(WAIT_POLL_MS);
    expect(w.wait.server).toBeNull();
    expect(w.wait.ended).toBe('Full House went quiet');
    expect(w.play).not.toHaveBeenCalled();
  });

  it('gives up after 30 minutes', async () => {
    const w = waiting(() => 64);
    w.wait.start(full);
    await vi.advanceTimersByTimeAsync(WAIT_LIMIT_MS - 1);
    expect(w.wait.server).not.toBeNull();
    await vi.advanceTimersByTimeAsync(WAIT_POLL_MS);
    expect(w.wait.ended).toBe('No slot opened in 30 minutes');
    expect(w.play).not.toHaveBeenCalled();
  });

  it('one wait at a time: a second start while waiting changes nothing', async () => {
    const w = waiting(() => 64);
    w.wait.start(full);
    w.wait.start(server('8'));
    expect(w.wait.server?.id).toBe('7');
  });

  // The system's clock set an hour back or on while waiting changes none of the wait's times.
  describe.each([['stepped back', -3600_000], ['stepped forward', 3600_000]])('with the wall clock %s an hour', (_name, step) => {
    const stepWallClock = () => vi.setSystemTime(Date.now() + step);

    it('a silent server still goes quiet after a minute, not sooner or later', async () => {
      const w = waiting(() => null);
      w.wait.start(full);
      await vi.advanceTimersByTimeAsync(WAIT_POLL_MS);
      stepWallClock();
      await vi.advanceTimersByTimeAsync(QUIET_AFTER_MS - 2 * WAIT_POLL_MS);
      expect(w.wait.server).not.toBeNull();
      expect(w.wait.ended).toBeNull();
      await vi.advanceTimersByTimeAsync(WAIT_POLL_MS);
      expect(w.wait.ended).toBe('Full House went quiet');
    });

    it('a full server is waited for the whole 30 minutes, and the elapsed time stays true', async () => {
      const w = waiting(() => 64);
      w.wait.start(full);
      await vi.advanceTimersByTimeAsync(WAIT_POLL_MS);
      stepWallClock();
      await vi.advanceTimersByTimeAsync(WAIT_POLL_MS);
      expect(w.wait.server).not.toBeNull();
      expect(w.wait.text(performance.now())).toBe('Waiting for a slot — 64 / 64 · 0:10');
      await vi.advanceTimersByTimeAsync(WAIT_LIMIT_MS - 3 * WAIT_POLL_MS);
      expect(w.wait.ended).toBeNull();
      await vi.advanceTimersByTimeAsync(2 * WAIT_POLL_MS);
      expect(w.wait.ended).toBe('No slot opened in 30 minutes');
    });
  });

  it.each([[0, '0:00'], [12_400, '0:12'], [605_000, '10:05']])('elapsed %d ms reads %s', (ms, text) =>
    expect(elapsedText(ms)).toBe(text));
});
