// The workshop search under the Mods screen: the query waits for typing to pause, only the newest
// answer fills the list, and the asset dialog takes only the answer for the card last opened.

import { errorMessage } from '$lib/bridge/client';
import type { WorkshopAsset, WorkshopAssetDetail, WorkshopPage } from '$lib/bridge/types';
import type { AppStore } from '$lib/stores/app.svelte';

/** Quiet time after the last key before the catalogue is asked. */
export const SEARCH_DEBOUNCE_MS = 400;

export interface WorkshopDeps {
  store: Pick<AppStore, 'toast'>;
  workshopSearch(query: string, page: number): Promise<WorkshopPage>;
  workshopGet(id: string): Promise<WorkshopAssetDetail>;
}

export class WorkshopModel {
  text = $state('');
  /** null before a query, [] for a query that found nothing or failed. */
  results = $state<WorkshopAsset[] | null>(null);
  total = $state(0);
  searching = $state(false);
  asset = $state<WorkshopAssetDetail | null>(null);
  loadingAsset = $state(false);
  brokenThumbs = $state<Record<string, boolean>>({});

  #deps: WorkshopDeps;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #searchSeq = 0;
  #assetSeq = 0;

  constructor(deps: WorkshopDeps) {
    this.#deps = deps;
  }

  /** A key in the search box: asks once typing pauses. */
  typed(): void {
    if (this.#timer) clearTimeout(this.#timer);
    this.#timer = setTimeout(() => void this.search(), SEARCH_DEBOUNCE_MS);
  }

  // These flows drop a stale answer, failures included, so they keep their own try rather than
  // the shared action helper that reports every failure.
  async search(): Promise<void> {
    this.#timer = null;
    const query = this.text.trim();
    const seq = ++this.#searchSeq;
    if (!query) {
      this.results = null;
      this.searching = false;
      return;
    }
    this.searching = true;
    try {
      const page = await this.#deps.workshopSearch(query, 0);
      if (seq !== this.#searchSeq) return;
      this.results = page.assets;
      this.total = page.total;
    } catch (error) {
      if (seq !== this.#searchSeq) return;
      this.results = [];
      this.total = 0;
      this.#deps.store.toast('error', 'Workshop unreachable', errorMessage(error));
    } finally {
      if (seq === this.#searchSeq) this.searching = false;
    }
  }

  async open(id: string): Promise<void> {
    const seq = ++this.#assetSeq;
    this.asset = null;
    this.loadingAsset = true;
    try {
      const detail = await this.#deps.workshopGet(id);
      if (seq === this.#assetSeq) this.asset = detail;
    } catch (error) {
      if (seq === this.#assetSeq) this.#deps.store.toast('error', 'Workshop unreachable', errorMessage(error));
    } finally {
      if (seq === this.#assetSeq) this.loadingAsset = false;
    }
  }

  closeAsset(): void {
    this.#assetSeq++; // an answer still on its way no longer opens the dialog
    this.asset = null;
    this.loadingAsset = false;
  }

  thumbBroken(id: string): void {
    this.brokenThumbs[id] = true;
  }

  dispose(): void {
    if (this.#timer) clearTimeout(this.#timer);
    this.#timer = null;
  }
}
