// What the frame does when it is mounted: the start-up load, the two event subscriptions and the
// silent update check four seconds later. Returns the clean-up for when it is removed.

import type { AppState, DeepLinkPayload, MigrateProgress } from '$lib/bridge/types';
import type { AppStore } from '$lib/stores/app.svelte';
import type { UpdateStore } from '$lib/stores/update.svelte';
import { migrationToasts } from './migration';

export const UPDATE_CHECK_DELAY_MS = 4000;

export interface FrameDeps {
  store: AppStore;
  updates: UpdateStore;
  listen: <T>(event: string, handler: (payload: T) => void) => () => void;
  onDeepLink: (url: string) => void;
}

export function startFrame({ store, updates, listen, onDeepLink }: FrameDeps): () => void {
  void store.init();
  const unlistenLink = listen<DeepLinkPayload>('deep-link', (p) => {
    if (p && typeof p.url === 'string') onDeepLink(p.url);
  });
  const unlistenMigration = listen<MigrateProgress>('migrate-progress', migrationToasts(store));
  // A shortcut in Steam's library could not start its profile: the window opened to say why.
  const unlistenProfileLaunch = listen<{ id: string; message: string }>('profile-launch-failed', (p) => {
    if (p && typeof p.message === 'string') store.toast('error', 'Profile not started', p.message, true);
  });
  const timer = setTimeout(async () => {
    const available = await updates.check(true);
    if (available && updates.info) {
      store.toast(
        'info',
        'Update available',
        `TWLauncher ${updates.info.version} is ready — open it from Settings or here.`,
        false,
        { label: 'Open update', run: () => updates.open() }
      );
    }
  }, UPDATE_CHECK_DELAY_MS);
  return () => {
    clearTimeout(timer);
    unlistenLink();
    unlistenMigration();
    unlistenProfileLaunch();
  };
}

/** Whether a navigation entry is the current screen: "/" only exactly, others by prefix. */
export function isCurrent(pathname: string, href: string): boolean {
  return href === '/' ? pathname === '/' : pathname.startsWith(href);
}

/**
 * The sidebar's game line. While the state loads it scans; when the start-up failed nothing is
 * known of the game, so it claims neither that it was found nor that it is missing.
 */
export function gameLine(loading: boolean, state: AppState | null): { text: string; tone: 'idle' | 'live' | 'down' } {
  if (loading) return { text: 'SCANNING…', tone: 'idle' };
  if (!state) return { text: 'GAME STATUS UNKNOWN', tone: 'idle' };
  return state.steam?.gamePath ? { text: 'GAME LOCATED — STEAM', tone: 'live' } : { text: 'GAME NOT FOUND', tone: 'down' };
}
