import { describe, expect, it, vi } from 'vitest';
import type { LastSession } from '$lib/bridge/types';
import { launchAndRemember } from './launch';

const session = { serverId: 's1', serverName: 'Night', connect: '1.2.3.4:2001', scenario: null, modCount: 0, profileId: null, profileName: null };

function run(launchGame: () => Promise<unknown>) {
  const toasts: unknown[][] = [];
  const stored: LastSession[] = [];
  const done = launchAndRemember(
    {
      launchGame: launchGame as never,
      toast: (...a) => toasts.push(a),
      setLastSession: (s) => stored.push(s),
      now: () => new Date('2026-06-01T10:00:00Z')
    },
    { connect: '1.2.3.4:2001', profileId: null, serverMods: [] },
    session
  );
  return { done, toasts, stored };
}

describe('launching', () => {
  it('remembers the session and shows the command', async () => {
    const r = run(async () => ({ ok: true, command: '"steam" -applaunch 1874880', error: null }));
    expect(await r.done).toBe(true);
    expect(r.stored).toEqual([{ ...session, at: '2026-06-01T10:00:00.000Z' }]);
    expect(r.toasts).toEqual([['ok', 'Launching', '"steam" -applaunch 1874880']]);
  });

  it.each([
    ['not ok with an error', async () => ({ ok: false, command: 'x', error: 'Steam refused to start (gone)' }), 'Steam refused to start (gone)'],
    ['not ok without one', async () => ({ ok: false, command: 'x', error: null }), 'No signal from relay'],
    ['a failed call', () => Promise.reject('Steam not detected — set the Steam path in Settings.'), 'Steam not detected — set the Steam path in Settings.']
  ])('%s: "Launch failed", nothing stored', async (_what, launchGame, body) => {
    const r = run(vi.fn(launchGame));
    expect(await r.done).toBe(false);
    expect(r.stored).toEqual([]);
    expect(r.toasts).toEqual([['error', 'Launch failed', body]]);
  });
});
