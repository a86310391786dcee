// The Profiles screen's working state: the running activations, the share, delete, editor and
// import dialogs, and the flows behind their buttons. The page lays it out; tests drive it over
// fake commands.

import { runAction } from '$lib/action';
import { errorMessage } from '$lib/bridge/client';
import type { ActivationReport, PresetPreview, Profile } from '$lib/bridge/types';
import type { AppStore } from '$lib/stores/app.svelte';
import type { LocalMod } from '$lib/bridge/types';
import {
  activationToasts, applyName, buildProfile, canSave, duplicateCopy, editCopy, freeName, lackingDependencies, nameTaken, newCopy,
  withDependencies, type Lack, type WorkingCopy
} from './profiles';

export type ProfilesStore = Pick<AppStore, 'profiles' | 'toast' | 'setActiveProfile' | 'replaceProfiles'> & { localMods?: LocalMod[] };

export interface ProfilesDeps {
  store: ProfilesStore;
  activateProfile(id: string): Promise<ActivationReport>;
  exportPreset(profileId: string): Promise<string>;
  saveProfile(profile: Profile): Promise<Profile[]>;
  deleteProfile(id: string): Promise<Profile[]>;
  importPreset(code: string): Promise<PresetPreview>;
  applyPreset(code: string, name: string, keepParams: boolean): Promise<Profile[]>;
  copyText(text: string): Promise<void>;
  now?: () => string;
}

export class ProfilesScreen {
  /** Activations of different profiles may run at once; each card waits only for its own. */
  activating = $state<Record<string, boolean>>({});
  shareCode = $state<string | null>(null);
  shareName = $state('');
  deleteTarget = $state<Profile | null>(null);
  deleting = $state(false);
  working = $state<WorkingCopy | null>(null);
  saving = $state(false);
  /** Dependencies the working copy lacks, shown as an offer before it is saved without them. */
  lacks = $state<Lack[] | null>(null);
  importOpen = $state(false);
  importCode = $state('');
  decoding = $state(false);
  preview = $state<PresetPreview | null>(null);
  importName = $state('');
  // The code's launch parameters are kept only when the player ticks it for this preview.
  keepParams = $state(false);
  applying = $state(false);
  /** The taken name that "Apply preset" was pressed with: the dialog asks before a second one. */
  nameClash = $state<string | null>(null);

  #deps: ProfilesDeps;
  /** Counts preview requests; opening or closing the dialog counts too, so a late answer is dropped. */
  #previewRequest = 0;

  constructor(deps: ProfilesDeps) {
    this.#deps = deps;
  }

  get #store() {
    return this.#deps.store;
  }

  async activate(p: Profile): Promise<void> {
    this.activating[p.id] = true;
    await runAction(this.#store, 'Activation failed', async () => {
      const report = await this.#deps.activateProfile(p.id);
      this.#store.setActiveProfile(p.id);
      for (const t of activationToasts(p.name, report)) this.#store.toast(t.kind, t.title, t.body);
    });
    delete this.activating[p.id];
  }

  async share(p: Profile): Promise<void> {
    await runAction(this.#store, 'Export failed', async () => {
      const code = await this.#deps.exportPreset(p.id);
      this.shareName = p.name;
      this.shareCode = code;
    });
  }

  closeShare(): void {
    this.shareCode = null;
  }

  /** Codes run to a thousand characters: the toast counts them rather than repeating them. */
  async copyCode(): Promise<void> {
    const code = this.shareCode;
    if (!code) return;
    try {
      await this.#deps.copyText(code);
      this.#store.toast('ok', 'Code copied', `${code.length} characters on the clipboard`);
    } catch {
      this.#store.toast('error', 'Clipboard unavailable', 'Copy the code manually.');
    }
  }

  openNew(): void {
    this.#edit(newCopy());
  }
  openEdit(p: Profile): void {
    this.#edit(editCopy(p));
  }
  openDuplicate(p: Profile): void {
    this.#edit(duplicateCopy(p));
  }
  closeEditor(): void {
    this.working = null;
    this.lacks = null;
  }
  #edit(w: WorkingCopy): void {
    this.lacks = null;
    this.working = w;
  }

  /**
   * Saves the working copy. When one of its mods needs a mod it lacks, the first press offers to
   * add them instead (`lacks`); `addLacking` or `save('as-is')` then goes on.
   */
  async save(mode: 'check' | 'as-is' = 'check'): Promise<void> {
    const w = this.working;
    if (!w || !canSave(w, this.saving)) return;
    if (mode === 'check') {
      const lacks = lackingDependencies(w.mods, this.#store.localMods ?? []);
      if (lacks.length > 0) {
        this.lacks = lacks;
        return;
      }
    }
    this.lacks = null;
    const profile = buildProfile(w, this.#store.profiles, this.#deps.now?.() ?? new Date().toISOString());
    await runAction(
      this.#store,
      'Save failed',
      async () => {
        this.#store.replaceProfiles(await this.#deps.saveProfile(profile));
        this.#store.toast('ok', `${profile.name} saved`, `${profile.mods.length} mods in the loadout.`);
        if (this.working === w) this.working = null;
      },
      (on) => (this.saving = on)
    );
  }

  /** Takes the offer: the lacking dependencies join the working copy, which is then saved. */
  async addLacking(): Promise<void> {
    const w = this.working;
    if (!w || !this.lacks) return;
    // Afresh: the picks may have changed since the offer was made.
    const localMods = this.#store.localMods ?? [];
    w.mods = withDependencies(w.mods, lackingDependencies(w.mods, localMods), localMods);
    await this.save('as-is');
  }

  askDelete(p: Profile): void {
    this.deleteTarget = p;
  }
  closeDelete(): void {
    this.deleteTarget = null;
  }

  async remove(): Promise<void> {
    const target = this.deleteTarget;
    if (!target || this.deleting) return;
    await runAction(
      this.#store,
      'Delete failed',
      async () => {
        this.#store.replaceProfiles(await this.#deps.deleteProfile(target.id));
        this.#store.toast('ok', `${target.name} deleted`, 'The library is untouched — only the loadout is gone.');
        if (this.deleteTarget === target) this.deleteTarget = null;
      },
      (on) => (this.deleting = on)
    );
  }

  openImport(): void {
    this.#previewRequest++;
    this.importCode = '';
    this.preview = null;
    this.importName = '';
    this.nameClash = null;
    this.decoding = false;
    this.importOpen = true;
  }

  closeImport(): void {
    this.#previewRequest++;
    this.decoding = false;
    this.importOpen = false;
  }

  backToCode(): void {
    this.preview = null;
    this.nameClash = null;
  }

  /**
   * Decodes the code for its preview. An answer is shown only while it still fits: the same
   * request, the dialog still open and the field still holding the code that was sent.
   */
  async runPreview(): Promise<void> {
    const code = this.importCode.trim();
    if (!code || this.decoding) return;
    const request = ++this.#previewRequest;
    const current = () => request === this.#previewRequest && this.importOpen && this.importCode.trim() === code;
    this.preview = null;
    this.decoding = true;
    try {
      const result = await this.#deps.importPreset(code);
      if (!current()) return;
      this.preview = result;
      this.keepParams = false;
      // A name already in use would make a second card that cannot be told apart.
      this.importName = freeName(result.name, this.#store.profiles);
      this.nameClash = null;
    } catch (error) {
      if (current()) this.#store.toast('error', 'Unknown code', errorMessage(error));
    } finally {
      if (request === this.#previewRequest) this.decoding = false;
    }
  }

  /** Whether the dialog is asking about the name now in the field. */
  get clashing(): boolean {
    const preview = this.preview;
    if (this.nameClash === null || preview === null) return false;
    return this.nameClash.trim().toUpperCase() === applyName(this.importName, preview).trim().toUpperCase();
  }

  /** Applies the code; a name another profile has asks first, and `force` answers yes. */
  async apply(force = false): Promise<void> {
    const preview = this.preview;
    if (!preview || this.applying || !this.importName.trim()) return;
    const name = applyName(this.importName, preview);
    if (!force && nameTaken(name, this.#store.profiles)) {
      this.nameClash = name;
      return;
    }
    this.nameClash = null;
    await runAction(
      this.#store,
      'Apply failed',
      async () => {
        this.#store.replaceProfiles(await this.#deps.applyPreset(this.importCode.trim(), applyName(this.importName, preview), this.keepParams));
        this.#store.toast('ok', 'Preset applied', `${preview.mods.length} mods in the new profile.`);
        this.closeImport();
        this.importCode = '';
        this.preview = null;
      },
      (on) => (this.applying = on)
    );
  }
}
