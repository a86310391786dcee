// Starting the game from a screen (Play on Servers, Rejoin on Home): one launch, the last session
// remembered on success, and the outcome in a toast.

import { errorMessage } from '$lib/bridge/client';
import type { LastSession, LaunchRequest, LaunchResult } from '$lib/bridge/types';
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
