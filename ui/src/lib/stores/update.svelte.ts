// `updateStore`: the outcome of the last update check and whether the update dialog is open. The
// update object that the shell's updater offers is kept for the dialog's download.

import { appVersion, checkForUpdate, errorMessage, FALLBACK_VERSION, inShell } from '$lib/bridge/client';
import type { ShellUpdate } from '$lib/bridge/shell';

export interface UpdateInfo {
  available: boolean;
  version: string | null;
  currentVersion: string;
  notes: string | null;
  date: string | null;
}

export type CheckResult = 'available' | 'none' | 'error';

export interface UpdateStoreDeps {
  inShell: boolean;
  appVersion: () => string;
  checkUpdate: () => Promise<ShellUpdate>;
}

export class UpdateStore {
  info = $state<UpdateInfo | null>(null);
  showModal = $state(false);
  checking = $state(false);
  lastCheckedAt = $state<string | null>(null);
  lastResult = $state<CheckResult | null>(null);
  error = $state<string | null>(null);
  /** Whether this build can be updated at all; null until a check has answered. */
  configured = $state<boolean | null>(null);
  /** The offered update from the last check that found one, for the download. */
  pending: ShellUpdate | null = null;

  #deps: UpdateStoreDeps;

  constructor(deps: UpdateStoreDeps) {
    this.#deps = deps;
  }

  /** Runs one check and answers whether an update is available; a silent one never opens the dialog. */
  async check(silent = false): Promise<boolean> {
    this.checking = true;
    this.error = null;
    try {
      const info = await this.#ask();
      this.info = info;
      this.lastCheckedAt = new Date().toISOString();
      this.lastResult = info.available ? 'available' : 'none';
      if (info.available && !silent) this.showModal = true;
      return info.available;
    } catch (error) {
      this.error = errorMessage(error);
      this.lastResult = 'error';
      return false;
    } finally {
      this.checking = false;
    }
  }

  /** Opens the dialog when the last check found an update. */
  open(): void {
    if (this.info?.available) this.showModal = true;
  }

  close(): void {
    this.showModal = false;
  }

  async #ask(): Promise<UpdateInfo> {
    if (!this.#deps.inShell) {
      this.configured = false;
      return { available: false, version: null, currentVersion: FALLBACK_VERSION, notes: null, date: null };
    }
    const running = this.#deps.appVersion();
    const update = await this.#deps.checkUpdate();
    this.configured = update.configured !== false;
    this.pending = update.available ? update : null;
    if (update.available) {
      return {
        available: true,
        version: update.version ?? null,
        currentVersion: update.currentVersion || running,
        notes: update.notes ?? null,
        date: update.date ?? null
      };
    }
    return { available: false, version: null, currentVersion: running, notes: null, date: null };
  }
}

export const updateStore = new UpdateStore({ inShell, appVersion, checkUpdate: checkForUpdate });
