import { describe, expect, it, vi } from 'vitest';
import type { LastSession, LaunchRequest } from '$lib/bridge/types';
import { profile } from '$lib/testing/fakes';
import { launchAndRemember, launchProfile, launchWithPin, playTarget } from './launch';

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

describe('the profile a launch uses', () => {
  const profiles = [profile('p1', 'Night Ops'), profile('p2', 'Vanilla+')];
  const session = { id: 'p1', name: 'Night Ops (old name)' };
  it.each([
    ['a pin wins over the session', 's1', { s1: 'p2' }, 'p1', session, { id: 'p2', name: 'Vanilla+', pin: 'p2' }],
    ['a pin to a deleted profile is still activated', 's1', { s1: 'gone' }, 'p1', undefined, { id: 'gone', name: null, pin: 'gone' }],
    ['an empty pin is the active profile', 's1', { s1: '' }, 'p2', undefined, { id: 'p2', name: 'Vanilla+', pin: null }],
    ['an empty pin is the session\'s profile', 's1', { s1: '' }, 'p2', session, { ...session, pin: null }],
    ['the session keeps its profile and the name it had', 's1', { other: 'p2' }, 'p2', session, { ...session, pin: null }],
    ['a session without a server id takes no pin', null, { s1: 'p2' }, 'p2', session, { ...session, pin: null }],
    ['nothing pinned, nothing active', 's1', {}, null, undefined, { id: null, name: null, pin: null }]
  ])('%s', (_what, serverId, pins, active, unpinned, expected) => {
    expect(launchProfile(serverId, { serverProfilePins: pins, activeProfileId: active }, profiles, unpinned)).toEqual(expected);
  });

  it('is read when the launch starts, and the request, activation and session all carry it', async () => {
    let config = { serverProfilePins: {} as Record<string, string>, activeProfileId: 'p1' };
    const calls: unknown[][] = [];
    const stored: LastSession[] = [];
    const deps = {
      launchGame: async (req: LaunchRequest) => (calls.push(['launch', req]), { ok: true, command: 'steam', error: null }),
      activateProfile: async (id: string) => calls.push(['activate', id]),
      toast: () => undefined,
      setLastSession: (s: LastSession) => stored.push(s),
      now: () => new Date('2026-06-01T10:00:00Z'),
      config: () => config,
      profiles: () => profiles
    };
    const target = { serverId: 's1', serverName: 'Night', connect: '1.2.3.4:2001', scenario: 'Everon', modCount: 1, serverMods: [{ modId: 'M', name: 'M', version: '1' }] };
    // Pinned after the target was made, as while a slot is waited for.
    config = { ...config, serverProfilePins: { s1: 'p2' } };
    expect(await playTarget(deps, target)).toBe(true);
    expect(calls).toEqual([
      ['activate', 'p2'],
      ['launch', { connect: '1.2.3.4:2001', profileId: 'p2', serverMods: target.serverMods }]
    ]);
    expect(stored).toEqual([
      { serverId: 's1', serverName: 'Night', connect: '1.2.3.4:2001', scenario: 'Everon', modCount: 1, profileId: 'p2', profileName: 'Vanilla+', at: '2026-06-01T10:00:00.000Z' }
    ]);
  });
});
