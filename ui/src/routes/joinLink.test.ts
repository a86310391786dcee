import { describe, expect, it, vi } from 'vitest';
import type { LaunchResult } from '$lib/bridge/types';
import { makeStore, profile, sampleState } from '$lib/testing/fakes';
import { joinFromLink, parseJoinLink } from './joinLink';

describe('parseJoinLink', () => {
  it.each([
    ['reforger://join/1.2.3.4:2001?p=NIGHT%20OPS', { connect: '1.2.3.4:2001', profileName: 'NIGHT OPS' }],
    ['reforger://join/1.2.3.4:2001', { connect: '1.2.3.4:2001', profileName: null }],
    ['REFORGER://JOIN/Host.Example:2302?P=a', { connect: 'Host.Example:2302', profileName: 'a' }],
    ['reforger://join/1.2.3.4:2001?p=Ops&x=1', { connect: '1.2.3.4:2001', profileName: 'Ops' }],
    ['reforger://join/1.2.3.4:2001/extra?p=Ops', { connect: '1.2.3.4:2001', profileName: null }],
    ['reforger://join/1.2.3.4:2001?q=1', { connect: '1.2.3.4:2001', profileName: null }],
    ['reforger://join/h:1?p=%E2%80%94%20x', { connect: 'h:1', profileName: '— x' }],
    ['reforger://join/h:1?p=100%', { connect: 'h:1', profileName: '100%' }]
  ])('%s', (url, request) => {
    expect(parseJoinLink(url)).toEqual(request);
  });

  it.each(['reforger://join/', 'reforger://join/?p=x', 'reforger:/join/x', 'twlauncher://join/1.2.3.4:2001', 'reforger://joinx/1', ' reforger://join/1'])(
    'ignores %s',
    (url) => {
      expect(parseJoinLink(url)).toBeNull();
    }
  );
});

describe('joinFromLink', () => {
  async function loaded(activeProfileId: string | null) {
    const { store } = makeStore({
      getAppState: async () => sampleState({ activeProfileId }),
      getProfiles: async () => [profile('p-vanilla', 'Vanilla'), profile('p-night', 'Night Ops'), profile('p-night-2', 'night ops')]
    });
    await store.init();
    return store;
  }
  const ok: LaunchResult = { ok: true, command: '"/steam/steam.sh" -applaunch 1874880', error: null };

  it.each([
    ['NIGHT OPS', 'p-active', 'p-night'],
    [null, 'p-active', 'p-active'],
    ['Nobody', 'p-active', 'p-active'],
    [null, null, null]
  ])('with profile %s and active %s launches with %s', async (profileName, active, expected) => {
    const store = await loaded(active);
    const launch = vi.fn(async () => ok);
    expect(await joinFromLink(store, { connect: '1.2.3.4:2001', profileName }, launch)).toBe(true);
    expect(launch).toHaveBeenCalledWith({ connect: '1.2.3.4:2001', profileId: expected, serverMods: [] });
    expect(store.toasts).toMatchObject([{ kind: 'ok', title: 'Joining', body: null, detail: { label: 'Show command', text: ok.command } }]);
  });

  it.each([
    [async () => ({ ok: false, command: '', error: 'Steam refused to start (denied)' }), 'Steam refused to start (denied)'],
    [async () => ({ ok: false, command: '', error: null }), 'No signal from relay'],
    [async () => Promise.reject('Steam not detected — set the Steam path in Settings.'), 'Steam not detected — set the Steam path in Settings.']
  ])('keeps the request and says "Join failed" (%#)', async (launch, body) => {
    const store = await loaded(null);
    expect(await joinFromLink(store, { connect: 'h:1', profileName: null }, launch as () => Promise<LaunchResult>)).toBe(false);
    expect(store.toasts).toMatchObject([{ kind: 'error', title: 'Join failed', body }]);
  });
});
