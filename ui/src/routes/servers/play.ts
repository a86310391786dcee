// The page's one launch: Play in the detail panel, a slot opening on a waited-for server and
// Rejoin on Home all come here, so the profile, its activation and the last session are worked
// out the same way for each.

import { activateProfile, launchGame } from '$lib/bridge/commands';
import type { LastSession, ServerInfo } from '$lib/bridge/types';
import { playTarget, type PlayTarget } from '$lib/launch';
import { appStore } from '$lib/stores/app.svelte';
import { connectTarget } from './detail';

/** Launches `target` with the real commands and the store; answers whether Steam started. */
export function play(target: PlayTarget): Promise<boolean> {
  return playTarget(
    {
      launchGame,
      activateProfile,
      activated: (id) => appStore.setActiveProfile(id),
      toast: (k, t, b, detail) => appStore.toast(k, t, b, false, undefined, detail),
      setLastSession: (r) => appStore.setLastSession(r),
      config: () => appStore.config,
      profiles: () => appStore.profiles
    },
    target
  );
}

/** A listed server: its mods go with the launch, and an unpinned one takes the active profile. */
export function serverTarget(s: ServerInfo): PlayTarget {
  return {
    serverId: s.id,
    serverName: s.name,
    connect: connectTarget(s),
    scenario: s.scenarioName,
    modCount: s.mods.length,
    serverMods: s.mods.map((m) => ({ ...m }))
  };
}

/** The last session again: with the profile it used, unless a profile is pinned to its server since. */
export function sessionTarget(s: LastSession): PlayTarget {
  return {
    serverId: s.serverId,
    serverName: s.serverName,
    connect: s.connect,
    scenario: s.scenario,
    modCount: s.modCount,
    serverMods: [],
    unpinned: { id: s.profileId, name: s.profileName }
  };
}
