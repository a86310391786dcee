// The folder browser's working state: the places it starts from, the folder shown and its
// subfolders, read one folder at a time from the native side. A late answer for a folder the
// player has already left is dropped.

import type { FolderListing, FolderPlace } from '$lib/bridge/commands';

export interface FolderBrowserDeps {
  folderPlaces(): Promise<FolderPlace[]>;
  listFolders(path: string): Promise<FolderListing>;
}

export class FolderBrowserState {
  places = $state<FolderPlace[]>([]);
  listing = $state<FolderListing | null>(null);
  loading = $state(false);
  error = $state<string | null>(null);

  #deps: FolderBrowserDeps;
  #asked = 0;

  constructor(deps: FolderBrowserDeps) {
    this.#deps = deps;
  }

  /** Reads the places and opens the first (the home folder). */
  async start(): Promise<void> {
    try {
      this.places = await this.#deps.folderPlaces();
    } catch (e) {
      this.error = String(e);
      return;
    }
    if (this.places.length > 0) await this.open(this.places[0].path);
  }

  async open(path: string): Promise<void> {
    const asked = ++this.#asked;
    this.loading = true;
    try {
      const listing = await this.#deps.listFolders(path);
      if (asked !== this.#asked) return;
      this.listing = listing;
      this.error = null;
    } catch (e) {
      if (asked === this.#asked) this.error = String(e);
    } finally {
      if (asked === this.#asked) this.loading = false;
    }
  }

  async up(): Promise<void> {
    const parent = this.listing?.parent;
    if (parent) await this.open(parent);
  }
}
