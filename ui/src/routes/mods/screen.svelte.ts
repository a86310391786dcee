// The Mods screen's working state: the filters and the rows they let through, the toggles, the
// verifications, the repair and move dialogs and the flows behind their buttons. The page lays it
// out; tests drive it over fake commands.

import { runAction } from '$lib/action';
import type { LocalMod, MovePlanInfo, VerifyResult } from '$lib/bridge/types';
import { ROW_LIMIT } from '$lib/limits';
import type { AppStore } from '$lib/stores/app.svelte';
import { moveLibrary } from '../migration';
import { folderPlaceholder, heldVersions, isEnabled, repairToast, visibleMods, type StateFilter } from './mods';
import { VerifyRunner, type VerifyDeps } from './verify.svelte';

export type ModsStore = Pick<
  AppStore,
  'localMods' | 'profiles' | 'config' | 'state' | 'loading' | 'toast' | 'refreshMods' | 'updateConfig' | 'setModEnabled'
>;

export interface ModsDeps extends Omit<VerifyDeps, 'toast'> {
  store: ModsStore;
  setModUserState(guid: string, enabled: boolean, favorite: boolean | null): Promise<unknown>;
  repairMod(guid: string): Promise<VerifyResult>;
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
  repairTarget = $state<string | null>(null);
  repairing = $state(false);
  moveOpen = $state(false);
  newFolder = $state('');
  moving = $state(false);
  readonly verifier: VerifyRunner;

  // Deriveds are computed when first read, after the constructor has set the dependencies.
  readonly mods = $derived.by(() => this.#deps.store.localMods);
  readonly held = $derived(heldVersions(this.mods));
  readonly corrupted = $derived(this.mods.filter((m) => m.corrupted));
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
      toast: (kind, title, body) => deps.store.toast(kind, title, body)
    });
  }

  get #store() {
    return this.#deps.store;
  }

  /** Follows the verifications' progress; returns the unsubscribe. */
  attach(): () => void {
    return this.verifier.attach();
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

  openRepair(guid: string): void {
    this.repairTarget = guid;
  }
  closeRepair(): void {
    this.repairTarget = null;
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
        if (this.repairTarget === guid) this.repairTarget = null;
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
