// The Settings screen's rules: how the text boxes map onto the configuration, the timers of
// typing and of the "SAVED ✓" mark, the update card's lines, and the flows behind Detect via
// Steam, the join-link switch and Check now. The screen only binds these to its controls.

import { runAction } from '$lib/action';
import { FALLBACK_VERSION } from '$lib/bridge/client';
import type { AppConfig, AppState } from '$lib/bridge/types';
import { formatRelativeTime } from '$lib/format';
import type { AppStore } from '$lib/stores/app.svelte';
import type { CheckResult, UpdateInfo, UpdateStore } from '$lib/stores/update.svelte';

/** Typing is saved this long after the last key. */
export const TEXT_SAVE_MS = 600;
/** How long "SAVED ✓" shows after a save. */
export const SAVED_MS = 2000;

export interface EditTexts {
  gamePath: string;
  libraryDir: string;
  extraParams: string;
  token: string;
}

/** The boxes' texts as the configuration holds them (an unset value is an empty box). */
export function textsFrom(config: AppConfig): EditTexts {
  return {
    gamePath: config.gamePath ?? '',
    libraryDir: config.libraryDir ?? '',
    extraParams: config.launch.extraParams,
    token: config.battlemetricsToken ?? ''
  };
}

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

/**
 * Writes the typed boxes into `config`, trimmed. An empty game box unsets the folder and an empty
 * token box removes the token (null), while empty parameters are simply no parameters ("").
 * The library box is not among them: a new library folder is a move of the library, which sets
 * `libraryDir` itself once the files are there.
 */
export function applyTexts(config: AppConfig, texts: EditTexts): void {
  config.gamePath = orNull(texts.gamePath);
  config.launch.extraParams = texts.extraParams.trim();
  config.battlemetricsToken = orNull(texts.token);
}

/** Runs `fn` once `ms` after the last `poke`; each poke starts the wait again. */
export function debounce(ms: number, fn: () => void) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    poke() {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        fn();
      }, ms);
    },
    pending: () => timer !== null,
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    }
  };
}

/** The "SAVED ✓" mark: on for `ms` after each save, a new save starting the time again. */
export function savedMark(onChange: (shown: boolean) => void, ms = SAVED_MS) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    show() {
      if (timer !== null) clearTimeout(timer);
      onChange(true);
      timer = setTimeout(() => {
        timer = null;
        onChange(false);
      }, ms);
    },
    dispose() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    }
  };
}

export interface Line {
  text: string;
  tone: 'plain' | 'arc' | 'bad';
}

export function updateLine(lastResult: CheckResult | null, info: UpdateInfo | null, configured: boolean | null = null): Line {
  // A build without an update endpoint is not "the latest": it is never offered anything.
  if (configured === false) return { text: 'Updates are not set up in this build', tone: 'plain' };
  if (lastResult === 'available') return { text: `TWLauncher ${info?.version ?? ''} available`, tone: 'arc' };
  if (lastResult === 'none') return { text: "You're on the latest signed build.", tone: 'plain' };
  if (lastResult === 'error') return { text: "Couldn't reach the relay.", tone: 'bad' };
  return { text: 'Updates are signed and checked automatically on launch.', tone: 'plain' };
}

export function versionLine(version: string | null | undefined, lastCheckedAt: string | null, now = Date.now()): string {
  const current = `CURRENT ${version ?? FALLBACK_VERSION}`;
  return lastCheckedAt ? `${current} · CHECKED ${formatRelativeTime(lastCheckedAt, now).toUpperCase()}` : current;
}

/** The commands and stores the flows use; tests hand in fakes. */
export interface SettingsDeps {
  store: Pick<AppStore, 'state' | 'config' | 'toast' | 'updateConfig' | 'setState'>;
  detectSteam(): Promise<AppState>;
  registerProtocol(): Promise<boolean>;
  unregisterProtocol(): Promise<boolean>;
}

/**
 * Detect via Steam: takes the new state and answers the game-path text to show (the saved path,
 * else the detected one, else empty), or null when the call failed and the box keeps its text.
 * `busy` is on while the call runs.
 */
export async function detectGame(deps: SettingsDeps, busy?: (on: boolean) => void): Promise<string | null> {
  let text: string | null = null;
  await runAction(
    deps.store,
    'Detection failed',
    async () => {
      const state = await deps.detectSteam();
      deps.store.setState(state);
      const found = state.steam?.gamePath ?? null;
      if (found) deps.store.toast('ok', 'Game located', found);
      else deps.store.toast('error', 'Game not found', 'No Arma Reforger install in any Steam library.');
      text = state.config.gamePath ?? found ?? '';
    },
    busy
  );
  return text;
}

/** Turns the join links over; answers whether a new state was saved. */
export async function toggleJoinLinks(deps: SettingsDeps): Promise<boolean> {
  const want = !(deps.store.config?.protocolRegistered ?? false);
  let changed = false;
  const answered = await runAction(deps.store, 'Registry change failed', async () => {
    changed = want ? await deps.registerProtocol() : await deps.unregisterProtocol();
  });
  // The configuration's own save reports its failure itself, under its own title.
  if (!answered || !changed) return false;
  return deps.store.updateConfig((c) => {
    c.protocolRegistered = want;
  });
}

/** Check now: an offered update opens its dialog (the store does that); otherwise say how it went. */
export async function checkNow(store: Pick<AppStore, 'toast'>, updates: UpdateStore): Promise<void> {
  const available = await updates.check(false);
  if (available) return;
  if (updates.lastResult === 'none') store.toast('ok', 'Up to date', 'No newer signal on the relay.');
  else if (updates.lastResult === 'error') store.toast('error', 'Update check failed', updates.error);
}
