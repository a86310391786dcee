// Join links that reach the page as "deep-link" events: reading the link, choosing the profile,
// and the launch behind the join dialog's "Join" button.

import { errorMessage } from '$lib/bridge/client';
import { commandDetail } from '$lib/launch';
import type { LaunchRequest, LaunchResult, Profile } from '$lib/bridge/types';
import type { AppStore } from '$lib/stores/app.svelte';

/** A join link waiting for the user's answer. */
export interface JoinRequest {
  connect: string;
  profileName: string | null;
}

// "reforger://join/" + target (no "/" or "?") + optionally "?p=" + profile name (no "&");
// anything after that is ignored.
const LINK = /^reforger:\/\/join\/([^/?]+)(?:\?p=([^&]+))?/i;

function decodeName(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text; // a stray "%" is kept as written rather than losing the link
  }
}

/** The join request a link asks for, or null when it is not a join link. */
export function parseJoinLink(url: string): JoinRequest | null {
  const m = LINK.exec(url);
  if (!m) return null;
  return { connect: m[1], profileName: m[2] === undefined ? null : decodeName(m[2]) };
}

/** The first profile whose name equals `name` ignoring letter case; none without a name. */
export function profileNamed(profiles: Profile[], name: string | null): Profile | undefined {
  if (name === null) return undefined;
  const wanted = name.toLowerCase();
  return profiles.find((p) => p.name.toLowerCase() === wanted);
}

/** The launch request for a join link: the named profile, else the active one, else none. */
export function joinLaunchRequest(store: AppStore, request: JoinRequest): LaunchRequest {
  const profile = profileNamed(store.profiles, request.profileName);
  return {
    connect: request.connect,
    profileId: profile?.id ?? store.config?.activeProfileId ?? null,
    serverMods: []
  };
}

/**
 * Launches the game for a join link and reports the outcome in a toast. Answers true when the
 * request is done with (the game was started), false when the dialog should stay open.
 */
export async function joinFromLink(
  store: AppStore,
  request: JoinRequest,
  launch: (req: LaunchRequest) => Promise<LaunchResult>
): Promise<boolean> {
  try {
    const result = await launch(joinLaunchRequest(store, request));
    if (result.ok) {
      store.toast('ok', 'Joining', null, false, undefined, commandDetail(result.command));
      return true;
    }
    store.toast('error', 'Join failed', result.error || 'No signal from relay');
    return false;
  } catch (error) {
    store.toast('error', 'Join failed', errorMessage(error));
    return false;
  }
}
