// `appStore`: the one store through which every screen sees the application state, the profiles,
// the local mods and the notifications. Fields are reactive; a screen showing one is redrawn when
// it changes. The store reaches the native side only through the commands it is given, so tests
// build their own instance over a mocked bridge.

import * as bridge from '$lib/bridge/commands';
import { errorMessage } from '$lib/bridge/client';
import type { AppConfig, AppState, LastSession, LocalMod, ModCheck, Profile } from '$lib/bridge/types';

export type ToastKind = 'ok' | 'error' | 'info';

export interface Toast {
  id: number;
  kind: ToastKind;
  title: string;
  body: string | null;
  sticky: boolean;
  /** An optional button on the toast (the update notice opens its dialog with it). */
  action?: ToastAction;
  /** Long text kept behind a toggle (a launch's command line), shown on demand and selectable. */
  detail?: ToastDetail;
}

export interface ToastDetail {
  /** The toggle's text, such as "Show command". */
  label: string;
  text: string;
}

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Loading {
  app: boolean;
  profiles: boolean;
  mods: boolean;
}

/** The commands the store itself calls. */
export interface AppStoreCommands {
  getAppState(): Promise<AppState>;
  getProfiles(): Promise<Profile[]>;
  scanLocalMods(): Promise<LocalMod[]>;
  saveConfig(config: AppConfig): Promise<unknown>;
}

export interface AppStoreDeps {
  commands: AppStoreCommands;
  /** The web view's local storage, or null where there is none. */
  storage: () => Storage | null;
}

/** How long an ordinary (not sticky) toast stays. */
export const TOAST_MS = 5000;
const LAST_SESSION_KEY = 'tw.lastSession';

function browserStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null; // access itself can throw where storage is disabled
  }
}

export class AppStore {
  state = $state<AppState | null>(null);
  profiles = $state<Profile[]>([]);
  localMods = $state<LocalMod[]>([]);
  toasts = $state<Toast[]>([]);
  loading = $state<Loading>({ app: true, profiles: true, mods: true });
  initError = $state<string | null>(null);
  /** Servers in the last directory load; null until a load sets it. */
  liveServerCount = $state<number | null>(null);

  #deps: AppStoreDeps;
  #initStarted = false;
  #nextToastId = 1;

  constructor(deps: AppStoreDeps) {
    this.#deps = deps;
  }

  /** The configuration inside `state`, or null before it is loaded. */
  get config(): AppConfig | null {
    return this.state?.config ?? null;
  }

  /** Loads the start-up data, once; later calls do nothing. */
  async init(): Promise<void> {
    if (this.#initStarted) return;
    this.#initStarted = true;
    await this.#load();
  }

  /** Runs a failed start-up load again (the frame's "Retry"); does nothing unless it failed. */
  async retryInit(): Promise<void> {
    if (this.initError === null) return;
    this.initError = null;
    this.loading = { app: true, profiles: true, mods: true };
    await this.#load();
  }

  async #load(): Promise<void> {
    const c = this.#deps.commands;
    const [state, profiles, mods] = await Promise.allSettled([c.getAppState(), c.getProfiles(), c.scanLocalMods()]);
    if (state.status === 'fulfilled' && profiles.status === 'fulfilled' && mods.status === 'fulfilled') {
      this.state = state.value;
      this.profiles = profiles.value;
      this.localMods = mods.value;
    } else {
      const failed = [state, profiles, mods].find((r) => r.status === 'rejected') as PromiseRejectedResult;
      this.initError = errorMessage(failed.reason);
    }
    this.loading = { app: false, profiles: false, mods: false };
  }

  /** Reloads the local mods; a failure is passed on to the caller. */
  async refreshMods(): Promise<void> {
    this.loading.mods = true;
    try {
      this.localMods = await this.#deps.commands.scanLocalMods();
    } finally {
      this.loading.mods = false;
    }
  }

  /** Reloads the profiles; a failure is passed on to the caller. */
  async refreshProfiles(): Promise<void> {
    this.profiles = await this.#deps.commands.getProfiles();
  }

  /**
   * Records which profile is active after the native side has saved it (activation does); no
   * save of its own. Does nothing before the state is loaded.
   */
  setActiveProfile(id: string | null): void {
    if (this.state) this.state.config.activeProfileId = id;
  }

  /** The profile list as a command answered it (save, delete and apply return the whole list). */
  replaceProfiles(profiles: Profile[]): void {
    this.profiles = profiles;
    // A profile that no longer exists cannot stay the active one.
    const active = this.state?.config.activeProfileId;
    if (active && !profiles.some((p) => p.id === active)) this.setActiveProfile(null);
  }

  /** Records a mod's enabled flag after the native side has written it. */
  setModEnabled(guid: string, enabled: boolean): void {
    const mod = this.localMods.find((m) => m.guid === guid);
    if (mod) mod.enabled = enabled;
  }

  /** Records a mod's verification as the native side now keeps it (until its files change). */
  setModCheck(guid: string, check: ModCheck): void {
    const mod = this.localMods.find((m) => m.guid === guid);
    if (mod) mod.lastCheck = check;
  }

  /** Records how many servers the last full directory load found live. */
  setLiveServerCount(count: number): void {
    this.liveServerCount = count;
  }

  /** Takes a new application state (a detection answers one). */
  setState(state: AppState): void {
    this.state = state;
  }

  /**
   * Changes the configuration in place (the screens show it at once) and saves it. A failed save
   * puts the previous configuration back and says so in an "error" toast. Answers whether the
   * change was saved (false also before the state is loaded), so a screen confirms only real saves.
   */
  async updateConfig(change: (config: AppConfig) => void): Promise<boolean> {
    if (!this.state) return false;
    const before = JSON.stringify(this.state.config);
    change(this.state.config);
    try {
      await this.#deps.commands.saveConfig(JSON.parse(JSON.stringify(this.state.config)) as AppConfig);
      return true;
    } catch (error) {
      if (this.state) this.state.config = JSON.parse(before) as AppConfig;
      this.toast('error', 'Config not saved', errorMessage(error));
      return false;
    }
  }

  /**
   * Shows a notification and returns its id; an ordinary one goes after five seconds, unless it
   * was made sticky meanwhile (opened to read its detail).
   */
  toast(
    kind: ToastKind,
    title: string,
    body: string | null = null,
    sticky = false,
    action?: ToastAction,
    detail?: ToastDetail
  ): number {
    const id = this.#nextToastId++;
    this.toasts = [...this.toasts, { id, kind, title, body, sticky, ...(action ? { action } : {}), ...(detail ? { detail } : {}) }];
    if (!sticky) setTimeout(() => this.toasts.find((t) => t.id === id)?.sticky || this.dismissToast(id), TOAST_MS);
    return id;
  }

  /** Lays `patch` over the toast with that id; an id not on screen changes nothing. */
  updateToast(id: number, patch: Partial<Omit<Toast, 'id'>>): void {
    if (!this.toasts.some((t) => t.id === id)) return;
    this.toasts = this.toasts.map((t) => (t.id === id ? { ...t, ...patch, id } : t));
  }

  /** Removes the toast with that id; an id not on screen changes nothing. */
  dismissToast(id: number): void {
    if (!this.toasts.some((t) => t.id === id)) return;
    this.toasts = this.toasts.filter((t) => t.id !== id);
  }

  /** The last launched session, or null when there is none or it cannot be read. */
  getLastSession(): LastSession | null {
    try {
      const text = this.#deps.storage()?.getItem(LAST_SESSION_KEY);
      return text ? (JSON.parse(text) as LastSession) : null;
    } catch {
      return null;
    }
  }

  /** Keeps `session` as the last launched one (nothing happens without local storage). */
  setLastSession(session: LastSession): void {
    try {
      this.#deps.storage()?.setItem(LAST_SESSION_KEY, JSON.stringify(session));
    } catch {
      // storage full or refused: the last session is a convenience, not worth an error
    }
  }
}

export const appStore = new AppStore({
  commands: {
    getAppState: bridge.getAppState,
    getProfiles: bridge.getProfiles,
    scanLocalMods: bridge.scanLocalMods,
    saveConfig: bridge.saveConfig
  },
  storage: browserStorage
});
