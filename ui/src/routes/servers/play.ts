// Play for one server, as the detail panel and the slot wait both start it: the server's pinned
// profile (activated first) or else the active one, the server's mods, and the last session kept.

import { activateProfile, launchGame } from '$lib/bridge/commands';
import type { ServerInfo } from '$lib/bridge/types';
import { launchWithPin, type PinnedLaunchDeps } from '$lib/launch';
import { appStore } from '$lib/stores/app.svelte';
import { connectTarget, profileFor } from './detail';

/** The real commands and the store, for every launch a screen starts. */
export function storeLaunchDeps(): PinnedLaunchDeps {
  return {
    launchGame,
    activateProfile,
    activated: (id) => appStore.setActiveProfile(id),
    toast: (k, t, b, detail) => appStore.toast(k, t, b, false, undefined, detail),
    setLastSession: (r) => appStore.setLastSession(r)
  };
}

export function playServer(s: ServerInfo): Promise<boolean> {
  const p = profileFor(s.id, appStore.config, appStore.profiles);
  const pin = appStore.config?.serverProfilePins?.[s.id] ?? null;
  return launchWithPin(
    storeLaunchDeps(),
    pin,
    { connect: connectTarget(s), profileId: p.id, serverMods: s.mods.map((m) => ({ ...m })) },
    {
      serverId: s.id,
      serverName: s.name,
      connect: connectTarget(s),
      scenario: s.scenarioName,
      modCount: s.mods.length,
      profileId: p.id,
      profileName: p.record?.name ?? null
    }
  );
}
