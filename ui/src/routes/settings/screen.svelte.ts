// The Settings screen's working state: the text boxes (filled once from the configuration), the
// typing and "SAVED ✓" timers, the library move, Detect via Steam and the join-link switch. The
// page lays it out; tests drive it over fake commands.

import type { AppConfig, MovePlanInfo } from '$lib/bridge/types';
import type { AppStore } from '$lib/stores/app.svelte';
import { moveLibrary } from '../migration';
import { applyTexts, debounce, detectGame, savedMark, TEXT_SAVE_MS, textsFrom, toggleJoinLinks, type EditTexts, type SettingsDeps } from './settings';

export interface SettingsScreenDeps extends SettingsDeps {
  store: SettingsDeps['store'] & Pick<AppStore, 'refreshMods'>;
  migrateLibrary(newDir: string): Promise<unknown>;
  pickFolder(title: string): Promise<string | null>;
}

export class SettingsScreen {
  texts = $state<EditTexts>({ gamePath: '', libraryDir: '', extraParams: '', token: '' });
  saved = $state(false);
  detecting = $state(false);
  moveOpen = $state(false);
  moveFolder = $state('');
  moving = $state(false);

  #deps: SettingsScreenDeps;
  #filled = false;
  #mark = savedMark((on) => (this.saved = on));
  #saver = debounce(TEXT_SAVE_MS, () => void this.#saveTexts());

  constructor(deps: SettingsScreenDeps) {
    this.#deps = deps;
  }

  get #store() {
    return this.#deps.store;
  }

  /** Takes the boxes' texts from the configuration the first time there is one; later changes elsewhere wait until the screen is made again. */
  fill(config: AppConfig | null): void {
    if (this.#filled || !config) return;
    this.texts = textsFrom(config);
    this.#filled = true;
  }

  /** A key in one of the saved boxes: saves all of them once typing pauses. */
  typed(): void {
    this.#saver.poke();
  }

  async #saveTexts(confirm = true): Promise<void> {
    const snapshot = { ...this.texts };
    const ok = await this.#store.updateConfig((c) => applyTexts(c, snapshot));
    if (ok) {
      if (confirm) this.#mark.show();
    } else if (!this.#saver.pending() && this.#store.config) {
      // The save was refused: show what is still in force (the library box keeps its typing).
      const inForce = textsFrom(this.#store.config);
      this.texts = { ...inForce, libraryDir: this.texts.libraryDir };
    }
  }

  async toggle(change: (c: AppConfig) => void): Promise<void> {
    if (await this.#store.updateConfig(change)) this.#mark.show();
  }

  async browseGame(): Promise<void> {
    const picked = await this.#deps.pickFolder('Locate Arma Reforger install');
    if (picked === null) return;
    this.texts.gamePath = picked;
    this.typed();
  }

  /** A picked library folder goes straight to the move dialog. */
  async browseLibrary(): Promise<void> {
    const picked = await this.#deps.pickFolder('Choose the mod library folder');
    if (picked === null) return;
    this.texts.libraryDir = picked;
    this.openMove();
  }

  /** The library box holds a folder other than the library in force. */
  get libraryChanged(): boolean {
    const typed = this.texts.libraryDir.trim();
    return typed !== '' && typed !== (this.#store.config?.libraryDir ?? '');
  }

  openMove(): void {
    if (!this.libraryChanged) return;
    this.moveFolder = this.texts.libraryDir.trim();
    this.moveOpen = true;
  }

  /** Closing without a move puts the folder in force back in the box. */
  closeMove(): void {
    this.moveOpen = false;
    this.texts.libraryDir = this.#store.config?.libraryDir ?? '';
  }

  async move(plan: MovePlanInfo | null = null): Promise<void> {
    if (this.moving) return;
    this.moving = true;
    try {
      if (await moveLibrary(this.#deps, this.moveFolder, plan)) {
        this.moveOpen = false;
        this.texts.libraryDir = this.#store.config?.libraryDir ?? this.moveFolder.trim();
      }
    } finally {
      this.moving = false;
    }
  }

  async detect(): Promise<void> {
    if (this.detecting) return;
    const text = await detectGame(this.#deps, (on) => (this.detecting = on));
    if (text !== null) this.texts.gamePath = text;
  }

  async joinLinks(): Promise<void> {
    if (await toggleJoinLinks(this.#deps)) this.#mark.show();
  }

  /** Leaving the screen: typing cut short is still saved. */
  dispose(): void {
    this.#mark.dispose();
    if (this.#saver.pending()) {
      this.#saver.cancel();
      void this.#saveTexts(false);
    }
  }
}
