// Starting the game from a screen (Play on Servers, a slot's launch, Rejoin on Home): the profile
// the launch uses, one launch, the last session remembered on success, and the outcome in a toast.

import { errorMessage } from '$lib/bridge/client';
import type { AppConfig, LastSession, LaunchRequest, LaunchResult, Profile, ServerMod } from '$lib/bridge/types';
import type { ToastDetail } from '$lib/stores/app.svelte';

/** The command line of a launch, kept behind its toast's "Show command". */
export const commandDetail = (command: string): ToastDetail => ({ label: 'Show command', text: command });

export interface LaunchDeps {
  launchGame: (req: LaunchRequest) => Promise<LaunchResult>;
  toast: (kind: 'ok' | 'error', title: string, body: string | null, detail?: ToastDetail) => unknown;
  setLastSession: (session: LastSession) => void;
  now?: () => Date;
}

/** Launches; on success stores `session` with the time of now. Returns whether Steam started. */
export async function launchAndRemember(deps: LaunchDeps, req: LaunchRequest, session: Omit<LastSession, 'at'>): Promise<boolean> {
  let result: LaunchResult;
  try {
    result = await deps.launchGame(req);
  } catch (error) {
    deps.toast('error', 'Launch failed', errorMessage(error));
    return false;
  }
  if (!result.ok) {
    deps.toast('error', 'Launch failed', result.error ?? 'No signal from relay');
    return false;
  }
  deps.setLastSession({ ...session, at: (deps.now?.() ?? new Date()).toISOString() });
  // One line; the command line (often many) only on demand.
  deps.toast('ok', `Launching ${session.serverName ?? session.connect}`, null, commandDetail(result.command));
  return true;
}

export interface PinnedLaunchDeps extends LaunchDeps {
  activateProfile: (id: string) => Promise<unknown>;
  /** The activation went through: the page's copy of the configuration follows it. */
  activated?: (id: string) => void;
}

/**
 * Launches a server that may have a profile pinned to it: the pinned profile is activated first
 * (so the game finds that profile's mods), and a failed activation stops the launch.
 */
export async function launchWithPin(
  deps: PinnedLaunchDeps,
  pin: string | null,
  req: LaunchRequest,
  session: Omit<LastSession, 'at'>
): Promise<boolean> {
  if (pin !== null) {
    try {
      await deps.activateProfile(pin);
    } catch (error) {
      deps.toast('error', 'Activation failed', errorMessage(error));
      return false;
    }
    deps.activated?.(pin);
  }
  return launchAndRemember(deps, req, session);
}

/** The profile a launch uses, and the pin to activate before it (null: nothing to activate). */
export interface LaunchProfile {
  id: string | null;
  name: string | null;
  pin: string | null;
}

/** A profile as a launch names it; the last session keeps its own copy of the name. */
export interface ProfileChoice {
  id: string | null;
  name: string | null;
}

/**
 * The profile a server launches with: the one pinned to it, else `unpinned` when given (Rejoin
 * gives the session's), else the active one. An empty pin is none: the panel offers it as
 * "Active profile".
 */
export function launchProfile(
  serverId: string | null,
  config: Pick<AppConfig, 'serverProfilePins' | 'activeProfileId'> | null,
  profiles: readonly Pick<Profile, 'id' | 'name'>[],
  unpinned?: ProfileChoice
): LaunchProfile {
  const nameOf = (id: string) => profiles.find((p) => p.id === id)?.name ?? null;
  const pin = (serverId !== null && config?.serverProfilePins?.[serverId]) || null;
  if (pin !== null) return { id: pin, name: nameOf(pin), pin };
  if (unpinned) return { id: unpinned.id, name: unpinned.name, pin: null };
  const active = config?.activeProfileId ?? null;
  return { id: active, name: active === null ? null : nameOf(active), pin: null };
}

/** What a launch joins: a listed server (Play, a slot opening) or the last session (Rejoin). */
export interface PlayTarget {
  serverId: string | null;
  serverName: string | null;
  connect: string;
  scenario: string | null;
  modCount: number;
  /** The server's mods, for the game to fetch; none when they are not known. */
  serverMods: ServerMod[];
  /** The profile when none is pinned to the server; the active one when left out. */
  unpinned?: ProfileChoice;
}

export interface PlayDeps extends PinnedLaunchDeps {
  /** Read at the moment of the launch: a slot's launch may come long after it was asked for. */
  config: () => Pick<AppConfig, 'serverProfilePins' | 'activeProfileId'> | null;
  profiles: () => readonly Pick<Profile, 'id' | 'name'>[];
}

/** Every launch a screen starts: the target's launch profile (its pin activated first) and its mods. */
export function playTarget(deps: PlayDeps, target: PlayTarget): Promise<boolean> {
  const p = launchProfile(target.serverId, deps.config(), deps.profiles(), target.unpinned);
  return launchWithPin(
    deps,
    p.pin,
    { connect: target.connect, profileId: p.id, serverMods: target.serverMods },
    {
      serverId: target.serverId,
      serverName: target.serverName,
      connect: target.connect,
      scenario: target.scenario,
      modCount: target.modCount,
      profileId: p.id,
      profileName: p.name
    }
  );
}
