import { describe, expect, it, vi } from 'vitest';
import type { LastSession } from '$lib/bridge/types';
import { launchAndRemember, launchWithPin } from './launch';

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
  it('remembers the session and names the server, with the command behind a toggle', async () => {
    const r = run(async () => ({ ok: true, command: '"steam" -applaunch 1874880', error: null }));
    expect(await r.done).toBe(true);
    expect(r.stored).toEqual([{ ...session, at: '2026-06-01T10:00:00.000Z' }]);
    expect(r.toasts).toEqual([['ok', 'Launching Night', null, { label: 'Show command', text: '"steam" -applaunch 1874880' }]]);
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

describe('launching with a pinned profile', () => {
  function pinned(pin: string | null, activate: (id: string) => Promise<unknown>) {
    const order: string[] = [];
    const toasts: unknown[][] = [];
    const done = launchWithPin(
      {
        launchGame: async (req) => {
          order.push(`launch ${req.profileId}`);
          return { ok: true, command: 'steam', error: null };
        },
        activateProfile: async (id) => {
          order.push(`activate ${id}`);
          return activate(id);
        },
        activated: (id) => order.push(`activated ${id}`),
        toast: (...a) => toasts.push(a),
        setLastSession: () => order.push('remembered')
      },
      pin,
      { connect: '1.2.3.4:2001', profileId: pin, serverMods: [] },
      session
    );
    return { done, order, toasts };
  }

  it('activates the pin before Steam starts; without a pin nothing is activated', async () => {
    const p = pinned('p2', async () => ({}));
    expect(await p.done).toBe(true);
    expect(p.order).toEqual(['activate p2', 'activated p2', 'launch p2', 'remembered']);
    const none = pinned(null, async () => ({}));
    expect(await none.done).toBe(true);
    expect(none.order).toEqual(['launch null', 'remembered']);
  });

  it('a failed activation starts nothing and says why', async () => {
    const p = pinned('p2', () => Promise.reject('Profile not found: p2'));
    expect(await p.done).toBe(false);
    expect(p.order).toEqual(['activate p2']);
    expect(p.toasts).toEqual([['error', 'Activation failed', 'Profile not found: p2']]);
  });
});
