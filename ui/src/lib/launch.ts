// Starting the game from a screen (Play on Servers, Rejoin on Home): one launch, the last session
// remembered on success, and the outcome in a toast.

import { errorMessage } from '$lib/bridge/client';
import type { LastSession, LaunchRequest, LaunchResult } from '$lib/bridge/types';

export interface LaunchDeps {
  launchGame: (req: LaunchRequest) => Promise<LaunchResult>;
  toast: (kind: 'ok' | 'error', title: string, body: string | null) => unknown;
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
  deps.toast('ok', 'Launching', result.command);
  return true;
}
