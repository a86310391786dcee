// The launcher's entries in Steam's library, as the profile cards and Settings show them: which
// are added, the change running for each, and which change Steam refused because it runs (the
// card then offers to restart Steam around the change).

import { errorMessage } from '$lib/bridge/client';
import type { SteamShortcutChange, SteamShortcuts } from '$lib/bridge/types';
import type { Toaster } from '$lib/action';

export const CLOSE_STEAM_FIRST = 'Close Steam first — it rewrites its library shortcuts when it exits';

export interface SteamLibraryDeps extends Toaster {
  steamShortcuts(): Promise<SteamShortcuts>;
  addToSteam(id: string): Promise<SteamShortcutChange>;
  removeFromSteam(id: string): Promise<SteamShortcutChange>;
  restartSteamAndAdd(id: string): Promise<SteamShortcutChange>;
}

export class SteamLibrary {
  status = $state<SteamShortcuts | null>(null);
  /** Why the library cannot be changed at all (no Steam), once known. */
  unavailable = $state<string | null>(null);
  busy = $state<Record<string, 'add' | 'remove' | 'restart'>>({});
  /** Ids whose add or remove Steam refused while it ran, with the message. */
  refused = $state<Record<string, string>>({});
  #deps: SteamLibraryDeps;

  constructor(deps: SteamLibraryDeps) {
    this.#deps = deps;
  }

  async load(): Promise<void> {
    try {
      this.status = await this.#deps.steamShortcuts();
      this.unavailable = null;
    } catch (error) {
      this.unavailable = errorMessage(error);
    }
  }

  added(id: string): boolean {
    if (!this.status) return false;
    return id === '' ? this.status.launcher : this.status.profileIds.includes(id);
  }

  add(id: string, name: string): Promise<void> {
    return this.#change(id, 'add', () => this.#deps.addToSteam(id), `Added to Steam`, name);
  }

  remove(id: string, name: string): Promise<void> {
    return this.#change(id, 'remove', () => this.#deps.removeFromSteam(id), `Removed from Steam`, name);
  }

  restartAndAdd(id: string, name: string): Promise<void> {
    return this.#change(id, 'restart', () => this.#deps.restartSteamAndAdd(id), `Added to Steam`, name);
  }

  async #change(id: string, kind: 'add' | 'remove' | 'restart', work: () => Promise<SteamShortcutChange>, done: string, name: string) {
    if (this.busy[id]) return;
    this.busy = { ...this.busy, [id]: kind };
    try {
      const change = await work();
      const { [id]: _gone, ...rest } = this.refused;
      this.refused = rest;
      const where = change.accounts === 1 ? '1 Steam account' : `${change.accounts} Steam accounts`;
      this.#deps.toast('ok', done, `${name} — ${where}${change.warnings.length ? `. ${change.warnings.join('. ')}` : ''}`);
    } catch (error) {
      const message = errorMessage(error);
      if (message === CLOSE_STEAM_FIRST && kind !== 'restart') this.refused = { ...this.refused, [id]: message };
      else this.#deps.toast('error', kind === 'remove' ? 'Not removed from Steam' : 'Not added to Steam', message);
    } finally {
      const { [id]: _done, ...rest } = this.busy;
      this.busy = rest;
      await this.load();
    }
  }
}
