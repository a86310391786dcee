// The Mods screen's working state: the filters and the rows they let through, the toggles, the
// verifications, the repair and move dialogs and the flows behind their buttons. The page lays it
// out; tests drive it over fake commands.

import { runAction } from '$lib/action';
import type { LocalMod, MovePlanInfo, QuarantinedFolder, VerifyResult } from '$lib/bridge/types';
import { repairList } from '$lib/integrity';
import { formatBytes } from '$lib/format';
import { ROW_LIMIT } from '$lib/limits';
import type { AppStore } from '$lib/stores/app.svelte';
import { moveLibrary } from '../migration';
import { folderPlaceholder, heldVersions, isEnabled, repairToast, visibleMods, type StateFilter } from './mods';
import { VerifyRunner, type VerifyDeps } from './verify.svelte';

export type ModsStore = Pick<
  AppStore,
  'localMods' | 'profiles' | 'config' | 'state' | 'loading' | 'toast' | 'refreshMods' | 'updateConfig' | 'setModEnabled' | 'setModCheck'
>;

export interface ModsDeps extends Omit<VerifyDeps, 'toast'> {
  store: ModsStore;
  setModUserState(guid: string, enabled: boolean, favorite: boolean | null): Promise<unknown>;
  repairMod(guid: string): Promise<VerifyResult>;
  listQuarantined(): Promise<QuarantinedFolder[]>;
  deleteQuarantined(paths: string[]): Promise<{ deleted: number; freedBytes: number }>;
  migrateLibrary(newDir: string): Promise<unknown>;
  /** Picks the example folder's form when no folder is known yet. */
  userAgent?: string;
}

export class ModsScreen {
  #deps: ModsDeps;
  /** Mods whose flag is being written: a second click waits for the first answer. */
  #toggling = new Set<string>();

  filterText = $state('');
  stateFilter = $state<StateFilter>('all');
  /** The repair dialog is open; its chosen mod (none: the dialog only reviews the quarantine). */
  repairOpen = $state(false);
  repairTarget = $state<string | null>(null);
  repairing = $state(false);
  /** The folders earlier repairs set aside; null before the first answer. */
  quarantined = $state.raw<QuarantinedFolder[] | null>(null);
  deleting = $state(false);
  moveOpen = $state(false);
  newFolder = $state('');
  moving = $state(false);
  readonly verifier: VerifyRunner;

  // Deriveds are computed when first read, after the constructor has set the dependencies.
  readonly mods = $derived.by(() => this.#deps.store.localMods);
  readonly held = $derived(heldVersions(this.mods));
  /** Every mod that needs a repair: the game flags it, or its last check failed. */
  readonly corrupted = $derived(repairList(this.mods));
  /** Every mod the filters let through; `shown` is the part drawn. */
  readonly visible = $derived.by(() => visibleMods(this.mods, this.filterText, this.stateFilter, this.#deps.store.profiles));
  readonly shown = $derived(this.visible.length > ROW_LIMIT ? this.visible.slice(0, ROW_LIMIT) : this.visible);
  readonly placeholder = $derived.by(() => {
    const { config, state } = this.#deps.store;
    return folderPlaceholder(config?.libraryDir || state?.steam?.defaultAddonsDir || state?.steam?.steamExe, this.#deps.userAgent ?? '');
  });

  constructor(deps: ModsDeps) {
    this.#deps = deps;
    this.verifier = new VerifyRunner({
      verifyMod: deps.verifyMod,
      cancelVerify: deps.cancelVerify,
      listen: deps.listen,
      toast: (kind, title, body) => deps.store.toast(kind, title, body),
      onresult: (mod, r) =>
        deps.store.setModCheck(mod.guid, { at: new Date().toISOString(), ok: r.ok, checkedFiles: r.checkedFiles, badFiles: r.badFiles })
    });
  }

  get #store() {
    return this.#deps.store;
  }

  /** Follows the verifications' progress and reads the quarantine; returns the unsubscribe. */
  attach(): () => void {
    void this.loadQuarantine();
    return this.verifier.attach();
  }

  async loadQuarantine(): Promise<void> {
    try {
      this.quarantined = await this.#deps.listQuarantined();
    } catch {
      // The list only informs; without it nothing is offered for deletion.
      this.quarantined = [];
    }
  }

  /** Narrows the list to one mod (a link from elsewhere names it), whatever the filters were. */
  showOnly(guid: string): void {
    this.filterText = guid;
    this.stateFilter = 'all';
  }

  get canVerifyAll(): boolean {
    return !this.#store.loading.mods && this.mods.length > 0 && this.verifier.all === null;
  }

  nameOf(guid: string): string | undefined {
    return this.mods.find((m) => m.guid === guid)?.name;
  }

  async rescan(): Promise<void> {
    await runAction(this.#store, 'Rescan failed', () => this.#store.refreshMods());
  }

  async toggle(mod: LocalMod): Promise<void> {
    if (this.#toggling.has(mod.guid)) return;
    const next = !isEnabled(mod);
    await runAction(
      this.#store,
      'State not saved',
      async () => {
        await this.#deps.setModUserState(mod.guid, next, null);
        this.#store.setModEnabled(mod.guid, next);
      },
      (on) => {
        if (on) this.#toggling.add(mod.guid);
        else this.#toggling.delete(mod.guid);
      }
    );
  }

  verify(mod: LocalMod): void {
    void this.verifier.verify(mod);
  }

  /** Every mod not already known to be corrupted, one after another. */
  verifyAll(): void {
    void this.verifier.verifyAll(this.mods.filter((m) => !m.corrupted));
  }

  /** Opens the repair dialog on `guid`, or on the first mod that needs a repair. */
  openRepair(guid: string | null = null): void {
    this.repairTarget = guid ?? this.corrupted[0]?.guid ?? null;
    this.repairOpen = true;
    void this.loadQuarantine();
  }
  closeRepair(): void {
    this.repairOpen = false;
    this.repairTarget = null;
  }

  /** Deletes every quarantined folder listed now (the dialog has asked first). */
  async deleteQuarantine(): Promise<void> {
    const paths = (this.quarantined ?? []).map((q) => q.path);
    if (paths.length === 0 || this.deleting) return;
    await runAction(
      this.#store,
      'Delete failed',
      async () => {
        const r = await this.#deps.deleteQuarantined(paths);
        this.#store.toast('ok', 'Quarantined files deleted', `${r.deleted} folder${r.deleted === 1 ? '' : 's'} · ${formatBytes(r.freedBytes)} freed`);
      },
      (on) => (this.deleting = on)
    );
    await this.loadQuarantine();
  }

  async repair(): Promise<void> {
    const guid = this.repairTarget;
    if (!guid || this.repairing) return;
    const name = this.nameOf(guid) ?? guid;
    await runAction(
      this.#store,
      'Repair failed',
      async () => {
        const result = await this.#deps.repairMod(guid);
        const t = repairToast(name, result);
        this.#store.toast(t.kind, t.title, t.body);
        // The repair itself went through; a failed rescan only leaves the old list up.
        if (result.ok) await this.#store.refreshMods().catch(() => {});
        void this.loadQuarantine();
        if (this.repairTarget === guid) this.closeRepair();
      },
      (on) => (this.repairing = on)
    );
  }

  openMove(): void {
    this.moveOpen = true;
  }
  closeMove(): void {
    this.moveOpen = false;
  }

  async move(plan: MovePlanInfo | null = null): Promise<void> {
    if (this.moving) return;
    this.moving = true;
    // The move reports its own failures and never throws.
    const moved = await moveLibrary(this.#deps, this.newFolder, plan);
    this.moving = false;
    if (moved) {
      this.moveOpen = false;
      this.newFolder = '';
    }
  }
}
