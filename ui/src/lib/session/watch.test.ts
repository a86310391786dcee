import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatDuration, POLL_MS, START_LIMIT_MS, step, type Watch } from './watch';
import { SessionWatch } from './watch.svelte';

describe('watching a launched game', () => {
  // Each row: polls as [ms after launch, status]; the step the last poll gives.
  const cases: [string, [number, 'running' | 'notRunning'][], unknown][] = [
    ['not started yet', [[2000, 'notRunning']], { kind: 'wait' }],
    ['starts late but in time', [[170_000, 'notRunning'], [175_000, 'running']], { kind: 'wait' }],
    ['never starts', [[2000, 'notRunning'], [START_LIMIT_MS, 'notRunning']], { kind: 'didNotStart' }],
    ['ran and ended', [[4000, 'running'], [6000, 'running'], [64_000, 'notRunning']], { kind: 'ended', ranMs: 60_000 }],
    // Once seen running, the start limit no longer applies: a long session is not "did not start".
    ['long session', [[4000, 'running'], [4 * 3600_000, 'running'], [4 * 3600_000 + 2000, 'notRunning']],
      { kind: 'ended', ranMs: 4 * 3600_000 - 2000 }]
  ];
  it.each(cases)('%s', (_name, polls, expected) => {
    let watch: Watch = { launchedAt: 1_000_000, runningSince: null };
    let last: unknown = null;
    for (const [at, status] of polls) {
      const r = step(watch, 1_000_000 + at, status);
      watch = r.watch;
      last = r.step;
    }
    expect(last).toEqual(expected);
  });
});

describe('formatDuration', () => {
  it.each([
    [0, '0 s'],
    [59_400, '59 s'],
    [60_000, '1 min'],
    [3599_000, '59 min'],
    [3600_000 + 5 * 60_000, '1 h 05 min']
  ])('%d ms → %s', (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe('SessionWatch', () => {
  // A watch driven by hand: timers run when the test says, the clock is the test's.
  async function drive(closeOnLaunch: boolean, statuses: ('running' | 'notRunning')[]) {
    let now = 0;
    const timers: (() => void)[] = [];
    const calls: string[] = [];
    const running: boolean[] = [];
    const watch = new SessionWatch({
      gameStatus: async () => statuses.shift() ?? 'notRunning',
      getLastLaunch: async () => ({ at: '', connect: '1.2.3.4:2001', profileId: null, outcome: 'crash', dirName: 'logs_x' }),
      windowControl: async (a) => void calls.push(a),
      goHome: () => calls.push('home'),
      toast: () => calls.push('toast'),
      now: () => now,
      setTimer: (run) => timers.push(run)
    });
    await watch.start({ at: '', connect: '1.2.3.4:2001', profileId: null }, closeOnLaunch);
    while (timers.length > 0) {
      now += 2000;
      timers.shift()!();
      await new Promise((r) => setTimeout(r, 0));
      running.push(watch.running);
    }
    return { watch, calls, running };
  }

  it('hides on launch and comes back on Home with the outcome once the game has run', async () => {
    const { watch, calls, running } = await drive(true, ['notRunning', 'running', 'running', 'notRunning']);
    expect(calls).toEqual(['hide', 'home', 'show']);
    // Running only from the first poll that saw the game until the one that saw it gone.
    expect(running).toEqual([false, true, true, false]);
    expect(watch.summary).toEqual({ kind: 'ended', connect: '1.2.3.4:2001', ranMs: 4000, outcome: 'crash', dirName: 'logs_x' });
    expect(watch.watching).toBe(false);
  });

  it('without the switch nothing hides or moves, and the summary still waits on Home', async () => {
    const { watch, calls } = await drive(false, ['running', 'notRunning']);
    expect(calls).toEqual([]);
    expect(watch.summary?.kind).toBe('ended');
  });

  it('a game that never shows up ends the watch after three minutes', async () => {
    const { watch, calls } = await drive(true, []);
    expect(calls).toEqual(['hide', 'home', 'show']);
    expect(watch.summary).toEqual({ kind: 'didNotStart', connect: '1.2.3.4:2001' });
  });
});

describe('SessionWatch on the page\'s clock', () => {
  afterEach(() => vi.useRealTimers());

  // The watch with its own timers and clock (both faked here); the wall clock is stepped by
  // `step` just after the launch, as when the system's time is set while the game starts.
  async function launched(step: number, statuses: () => 'running' | 'notRunning') {
    vi.useFakeTimers();
    const calls: string[] = [];
    const watch = new SessionWatch({
      gameStatus: async () => statuses(),
      getLastLaunch: async () => null,
      windowControl: async (a) => void calls.push(a),
      goHome: () => calls.push('home'),
      toast: () => calls.push('toast')
    });
    await watch.start({ at: '', connect: '1.2.3.4:2001', profileId: null }, true);
    vi.setSystemTime(Date.now() + step);
    return { watch, calls };
  }

  it.each([['no step', 0], ['stepped back an hour', -3600_000], ['stepped forward an hour', 3600_000]])(
    'with the wall clock %s, a game that never starts brings the window back after three minutes',
    async (_name, step) => {
      const { watch, calls } = await launched(step, () => 'notRunning');
      await vi.advanceTimersByTimeAsync(START_LIMIT_MS - POLL_MS);
      expect(watch.watching).toBe(true);
      expect(calls).toEqual(['hide']);
      await vi.advanceTimersByTimeAsync(POLL_MS);
      expect(watch.summary).toEqual({ kind: 'didNotStart', connect: '1.2.3.4:2001' });
      expect(calls).toEqual(['hide', 'home', 'show']);
    }
  );

  it.each([['stepped back an hour', -3600_000], ['stepped forward an hour', 3600_000]])(
    'with the wall clock %s, a session is as long as it ran',
    async (_name, step) => {
      let running = true;
      const { watch } = await launched(0, () => (running ? 'running' : 'notRunning'));
      await vi.advanceTimersByTimeAsync(POLL_MS); // first seen running
      vi.setSystemTime(Date.now() + step);
      await vi.advanceTimersByTimeAsync(60_000 - POLL_MS);
      running = false;
      await vi.advanceTimersByTimeAsync(POLL_MS);
      expect(watch.summary).toMatchObject({ kind: 'ended', ranMs: 60_000 });
    }
  );
});
