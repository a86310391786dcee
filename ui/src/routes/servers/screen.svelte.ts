// The Servers screen's working state: the directory loads (progressive, stale ones dropped by a
// request counter), the background refresh, the search debounce, the stored memory, the derived
// rows and the pinging of what is shown, the selection with its panel checks and live figures,
// the watched servers, and the profile a launch of the selection uses. While started, the screen
// reacts to its own state (new rows, a new selection, a star); the page only lays it out. Tests
// drive it over fake commands.

import { untrack } from 'svelte';
import { SvelteMap } from 'svelte/reactivity';
import { errorMessage } from '$lib/bridge/client';
import { monotonicNow, wallNow } from '$lib/clock';
import type {
  A2sResult,
  A2sTarget,
  AppConfig,
  LocalMod,
  PingResult,
  PingTarget,
  PreflightReport,
  Profile,
  ServerCache,
  ServerInfo,
  ServerMod,
  ServerPage,
  ServerQueryOpts
} from '$lib/bridge/types';
import { launchProfile } from '$lib/launch';
import { confirmLive, fetchByIds, goneEntry, type Live } from '$lib/live';
import {
  cacheUsable,
  deriveRows,
  isDirect,
  kickerText,
  LIVE_REFRESH_MS,
  MAX_PAGES,
  MEMORY_KEY,
  nextSort,
  PAGE_SIZE,
  parseMemory,
  pingBatches,
  REFRESH_MS,
  SEARCH_DEBOUNCE_MS,
  type Ping,
  type ServersMemory,
  type SortCol
} from './servers';
import { directEntry } from './detail';
import { PanelChecks } from './panel.svelte';

export interface ServersStore {
  readonly config: AppConfig | null;
  readonly localMods: LocalMod[];
  readonly profiles: readonly Profile[];
  /** Tells the sidebar how many servers are live on the relay. */
  setLiveServerCount(count: number): void;
  toast(kind: 'ok' | 'error' | 'info', title: string, body?: string | null): unknown;
  /** Answers whether the change was saved. */
  updateConfig(change: (config: AppConfig) => void): Promise<boolean>;
}

export interface ServersDeps {
  fetchServers: (opts: ServerQueryOpts) => Promise<ServerPage>;
  pingHosts: (targets: PingTarget[]) => Promise<PingResult[]>;
  /** The selected server's pre-flight, shown in its panel. */
  preflight: (serverMods: ServerMod[], profileId: string | null, lookUpSizes?: boolean) => Promise<PreflightReport>;
  store: ServersStore;
  storage: () => Storage | null;
  /** Whether the page is hidden (no background refresh then). */
  hidden: () => boolean;
  /** Watched servers outside the list are fetched by id; without it they are left out. */
  fetchServer?: (id: string) => Promise<ServerPage>;
  /** Live figures of watched and selected servers; without it the relay's figures stand. */
  a2sPing?: (targets: A2sTarget[]) => Promise<A2sResult[]>;
  /** The kept list of the last full load, shown until a fresh one arrives. */
  loadCache?: () => Promise<ServerCache | null>;
  saveCache?: (servers: ServerInfo[]) => Promise<unknown>;
  /** Subscribes to the directory's "wait" notices (ms); answers the unsubscribe. */
  directoryWaits?: (handler: (waitMs: number) => void) => () => void;
  /** A monotonic clock in ms, for the ages the screen shows (the page's by default). */
  now?: () => number;
  /** The wall clock in ms, only to read the kept list's date of saving. */
  wallNow?: () => number;
}

export class ServersScreen {
  /** The whole directory as last loaded (plus direct entries); never deep-proxied, it is large. */
  servers = $state.raw<ServerInfo[]>([]);
  loading = $state(true);
  refreshing = $state(false);
  error = $state<string | null>(null);
  fetchedAt = $state<number | null>(null);
  /** Ping per server id; rows read their own entry, so an answer redraws only its row. */
  readonly pings = new SvelteMap<string, Ping>();
  memory = $state<ServersMemory>(parseMemory(null));
  /** A server's own figures by id (watched and selected servers). */
  readonly live = new SvelteMap<string, Live>();
  /** Watched servers that are not in the list: fetched by id, or stand-ins the relay no longer knows. */
  extras = $state.raw<ServerInfo[]>([]);
  /** When the shown list is the kept one: the time it was saved, on the screen's clock; null once a fresh load is in. */
  cachedAt = $state<number | null>(null);
  /** Ticks every second so that the kicker's age stays true. */
  now = $state(0);
  /** While a load waits for its turn at the directory: when the wait ends (the screen's clock). */
  busyUntil = $state<number | null>(null);

  #deps: ServersDeps;
  #counter = 0;
  #refreshTimer: ReturnType<typeof setInterval> | null = null;
  #searchTimer: ReturnType<typeof setTimeout> | null = null;
  #pingRows: readonly ServerInfo[] = [];
  #pinging = false;
  #pingAgain = false;
  #asking = new Set<string>();
  #alive = true;
  /** Per server id, the number of the newest live query that asked it: older answers are dropped. */
  #liveAsked = new Map<string, number>();
  #liveRound = 0;
  /** Ends what `start` set going: the reactions, the clocks and the subscription. */
  #stopWork: (() => void)[] = [];

  // Deriveds are computed when first read, after the constructor has set the dependencies.
  readonly favorites = $derived.by(() => new Set(this.#deps.store.config?.favorites ?? []));
  readonly localGuids = $derived.by(() => new Set(this.#deps.store.localMods.map((m) => m.guid.toUpperCase())));
  /** The list the rows come from: the watched tab adds the watched servers found by id. */
  readonly listed = $derived(
    this.memory.tab === 'favourites' && this.extras.length > 0 ? [...this.servers, ...this.extras] : this.servers
  );
  readonly derived = $derived(
    deriveRows(this.listed, {
      memory: this.memory,
      favorites: this.favorites,
      localGuids: this.localGuids,
      sortCol: this.memory.sortCol,
      sortDir: this.memory.sortDir,
      // Only the ping sort reads pings, so only it is redone when an answer arrives.
      pingOf: (id) => this.pings.get(id)
    })
  );
  readonly rows = $derived(this.derived.rows);
  readonly matches = $derived(this.derived.matches);
  readonly selected = $derived(
    this.servers.find((s) => s.id === this.memory.selectedId) ?? this.extras.find((s) => s.id === this.memory.selectedId) ?? null
  );
  /** The selected server's id: a list replaced under the same selection leaves it unchanged. */
  readonly selectedId = $derived(this.selected?.id ?? null);
  /** The profile Play uses for the selection (the active one while nothing is selected). */
  readonly launchProfile = $derived.by(() => launchProfile(this.selectedId, this.#deps.store.config, this.#deps.store.profiles));
  /** The selected server's own ping and pre-flight. */
  readonly checks: PanelChecks;
  /** What the Favourites tab counts: the watched servers in the list and those found by id. */
  readonly watchedCount = $derived(
    this.servers.reduce((n, s) => n + (this.favorites.has(s.id) ? 1 : 0), 0) + this.extras.length
  );
  readonly waitingForFirst = $derived(this.loading && this.servers.length === 0 && this.error === null);
  /** "Directory busy — refreshing in {n} s" while a load waits for the directory's limits. */
  readonly busyLine = $derived(
    (this.loading || this.refreshing) && this.busyUntil !== null && this.busyUntil > this.now
      ? `Directory busy — refreshing in ${Math.ceil((this.busyUntil - this.now) / 1000)} s`
      : null
  );
  readonly kicker = $derived(
    kickerText({
      waitingForFirst: this.waitingForFirst,
      servers: this.servers,
      refreshing: this.refreshing,
      fetchedAt: this.fetchedAt,
      cachedAt: this.cachedAt,
      now: this.now
    })
  );

  constructor(deps: ServersDeps) {
    this.#deps = deps;
    this.checks = new PanelChecks({
      pingHosts: deps.pingHosts,
      preflight: deps.preflight,
      toast: (kind, title, body) => deps.store.toast(kind, title, body)
    });
    let text: string | null = null;
    try {
      text = deps.storage()?.getItem(MEMORY_KEY) ?? null;
    } catch {
      // unreadable storage: the defaults
    }
    this.memory = parseMemory(text);
    this.now = this.#time();
  }

  /** Brings the kicker's age up to date. */
  tick(): void {
    this.now = this.#time();
  }

  /** The directory holds a request back for `waitMs` (its rate limits). */
  directoryWait(waitMs: number): void {
    if (!(waitMs > 0) || !(this.loading || this.refreshing)) return;
    this.now = this.#time();
    this.busyUntil = Math.max(this.busyUntil ?? 0, this.now + waitMs);
  }

  #time(): number {
    return this.#deps.now?.() ?? monotonicNow();
  }

  /**
   * Starts the first load, the background refresh, the clocks, and the screen's reactions to its
   * own state: memory saved, new rows pinged, a new selection checked, a star brought in.
   */
  start(): void {
    // Milestones for the benchmark of the kept list (a mark costs nothing when no one listens).
    performance.mark('servers-start');
    void this.#showCache();
    void this.load(true);
    this.#refreshTimer = setInterval(() => {
      if (!this.#deps.hidden() && !this.loading && !this.refreshing) void this.load(false);
    }, REFRESH_MS);
    const tick = setInterval(() => this.tick(), 1000);
    // The selected server's own figures stay fresh while the screen is seen.
    const live = setInterval(() => this.#deps.hidden() || void this.confirmSelected(), LIVE_REFRESH_MS);
    this.#stopWork.push(() => clearInterval(tick), () => clearInterval(live), $effect.root(() => this.#react()));
    const waits = this.#deps.directoryWaits?.((waitMs) => this.directoryWait(waitMs));
    if (waits) this.#stopWork.push(waits);
  }

  /** The screen is gone: a running load drops its result, timers and reactions stop, late checks are dropped. */
  stop(): void {
    this.#alive = false;
    this.#counter++;
    if (this.#refreshTimer !== null) clearInterval(this.#refreshTimer);
    if (this.#searchTimer !== null) clearTimeout(this.#searchTimer);
    this.#refreshTimer = this.#searchTimer = null;
    for (const end of this.#stopWork.splice(0)) end();
    this.checks.clear();
  }

  /** The effects `start` runs; each reads only what it reacts to, the rest untracked. */
  #react(): void {
    $effect(() => this.saveMemory());

    // The frame that first shows the kept list's rows.
    let cachedMarked = false;
    $effect(() => {
      if (cachedMarked || this.cachedAt === null || this.rows.length === 0) return;
      cachedMarked = true;
      const mark = () => performance.mark('servers-cached-rows');
      if (typeof requestAnimationFrame === 'function') requestAnimationFrame(mark);
      else mark();
    });

    // New rows on screen get pinged (a foreground load pings its own steps).
    $effect(() => {
      const rows = this.rows;
      if (!this.loading) untrack(() => this.requestPings(rows));
    });

    // A newly selected server gets its own ping, pre-flight and live figures.
    $effect(() => {
      const id = this.selectedId;
      untrack(() => this.#selectionChanged(id));
    });

    // A star added or removed after the load: the watched servers are brought in again.
    let favoritesSeen = '';
    $effect(() => {
      const key = [...this.favorites].join(',');
      untrack(() => {
        if (this.loading || this.fetchedAt === null || key === favoritesSeen) return;
        favoritesSeen = key;
        void this.confirmWatched();
      });
    });
  }

  #selectionChanged(id: string | null): void {
    if (id === null || this.selected === null) return this.checks.clear();
    this.recheck();
    void this.confirmSelected();
  }

  /** Runs the selected server's ping and pre-flight again, with the profile its launch would use. */
  recheck(): void {
    const server = this.selected;
    if (server) this.checks.run(server, this.launchProfile.id);
  }

  /** Shows the kept list while the first load runs, when it is recent and nothing came yet. */
  async #showCache(): Promise<void> {
    const load = this.#deps.loadCache;
    if (!load || this.memory.search.trim() !== '') return;
    let cache: ServerCache | null = null;
    try {
      cache = await load();
    } catch {
      return;
    }
    performance.mark('servers-cache-read');
    if (!this.#alive || cache === null || this.servers.length > 0 || !this.loading) return;
    // The saving time is a date: its age is read once on the wall clock, then counts on.
    const wall = this.#deps.wallNow?.() ?? wallNow();
    if (!cacheUsable(cache.savedAt, wall)) return;
    this.servers = cache.servers;
    this.cachedAt = this.#time() - Math.max(0, wall - cache.savedAt);
  }

  /** Writes the memory (a storage failure is ignored). Reading every field makes an effect track them. */
  saveMemory(): void {
    const text = JSON.stringify(this.memory);
    try {
      this.#deps.storage()?.setItem(MEMORY_KEY, text);
    } catch {
      // full or refused storage: the screen works without its memory
    }
  }

  /** One directory load, in the foreground (first, Rescan, search) or the background (timer). */
  async load(foreground: boolean): Promise<void> {
    const mine = ++this.#counter;
    const current = () => mine === this.#counter;
    this.error = null;
    if (foreground) this.loading = true;
    else this.refreshing = true;
    const search = this.memory.search.trim();
    const progressive = this.servers.length === 0 && foreground;
    const gathered: ServerInfo[] = [];
    try {
      let nextKey: string | null = null;
      for (let page = 0; page < MAX_PAGES; page++) {
        const opts: ServerQueryOpts =
          page === 0 ? { search: search || null, nextKey: null, pageSize: PAGE_SIZE } : { search: null, nextKey, pageSize: PAGE_SIZE };
        const result: ServerPage = await this.#deps.fetchServers(opts);
        if (!current()) return;
        for (const s of result.servers) gathered.push(s);
        // A kept list on screen stays until the whole fresh one is in.
        if (progressive && this.cachedAt === null) {
          this.servers = gathered.slice();
          this.fetchedAt = this.#time();
          this.requestPings(this.rows);
        }
        nextKey = result.nextKey;
        if (!nextKey) break;
      }
      // Watched servers the new list leaves out stay listed as last seen until their look-up by
      // id answers: replacing both lists at once keeps the selection and the rows in place.
      const carried = this.#carriedWatched(gathered);
      this.servers = gathered;
      this.extras = carried;
      this.cachedAt = null;
      this.fetchedAt = this.#time();
      if (!search) this.#deps.saveCache?.(gathered)?.catch(() => {
        // the next full load tries again
      });
      // The sidebar speaks for the whole relay: a search's narrower answer does not count.
      if (!search) this.#deps.store.setLiveServerCount(gathered.filter((s) => s.status === 'online').length);
      const selected = this.memory.selectedId;
      if (selected !== null && !gathered.some((s) => s.id === selected) && !this.#staysWatched(selected)) {
        this.memory.selectedId = null;
      }
      this.requestPings(this.rows);
      void this.confirmWatched();
    } catch (error) {
      if (!current()) return;
      if (this.servers.length > 0) {
        if (foreground) this.#deps.store.toast('error', 'Relay refresh failed', 'Showing the last good list.');
      } else {
        this.error = errorMessage(error);
      }
    } finally {
      if (current()) {
        this.loading = this.refreshing = false;
        this.busyUntil = null;
      }
    }
  }

  /** The watched servers missing from `list`, as the screen last knew them. */
  #carriedWatched(list: readonly ServerInfo[]): ServerInfo[] {
    if (!this.#deps.fetchServer) return [];
    const inList = new Set(list.map((s) => s.id));
    const known = new Map<string, ServerInfo>();
    for (const s of this.extras) known.set(s.id, s);
    for (const s of this.servers) if (!isDirect(s)) known.set(s.id, s);
    return [...this.favorites].flatMap((id) => (!inList.has(id) && known.has(id) ? [known.get(id)!] : []));
  }

  /** A watched server stays listed whatever the directory's list holds: it is looked up by id. */
  #staysWatched(id: string): boolean {
    return this.#deps.fetchServer !== undefined && this.favorites.has(id) && !isDirect({ id });
  }

  /** The search text changed: keep it, and load once typing has paused. */
  setSearch(text: string): void {
    // A load still running asked for another text: its answer must not replace the list (or
    // judge the selection) in the pause before the new load starts.
    if (text.trim() !== this.memory.search.trim() && (this.loading || this.refreshing)) this.#counter++;
    this.memory.search = text;
    if (this.#searchTimer !== null) clearTimeout(this.#searchTimer);
    this.#searchTimer = setTimeout(() => {
      this.#searchTimer = null;
      void this.load(true);
    }, SEARCH_DEBOUNCE_MS);
  }

  sortBy(col: SortCol): void {
    Object.assign(this.memory, nextSort(this.memory.sortCol, this.memory.sortDir, col));
  }

  /** Selects a server; once started, the screen checks it (unless it was selected already). */
  select(id: string): void {
    this.memory.selectedId = id;
  }

  /** Adds or removes the server from the watch list (rolled back by the store if the save fails). */
  toggleWatch(id: string): Promise<boolean> {
    return this.#deps.store.updateConfig((c) => {
      const at = c.favorites.indexOf(id);
      if (at >= 0) c.favorites.splice(at, 1);
      else c.favorites.push(id);
    });
  }

  /**
   * Brings every watched server in: those missing from the list are fetched by id (a server the
   * relay no longer knows stays as a stand-in), then all of them are asked for their own figures.
   */
  async confirmWatched(): Promise<void> {
    const ids = [...this.favorites];
    const inList = new Map(this.servers.map((s) => [s.id, s]));
    const missing = ids.filter((id) => !inList.has(id));
    let extras: ServerInfo[] = [];
    if (missing.length > 0 && this.#deps.fetchServer) {
      const before = new Map(this.extras.map((s) => [s.id, s]));
      const found = await fetchByIds(this.#deps.fetchServer, missing);
      if (!this.#alive) return;
      extras = missing.flatMap((id, i) => {
        const r = found[i];
        if (r.kind === 'found') return [r.server];
        if (r.kind === 'gone') return [goneEntry(id, before.get(id))];
        // Not answered: what was shown stays.
        const kept = before.get(id);
        return kept ? [kept] : [];
      });
    }
    this.extras = extras;
    const ask = [...ids.flatMap((id) => (inList.has(id) ? [inList.get(id)!] : [])), ...extras.filter((s) => s.status !== 'gone')];
    await this.#confirm(ask);
  }

  /** Asks the selected server for its own figures (the page repeats it while visible). */
  async confirmSelected(): Promise<void> {
    const s = this.selected;
    if (s !== null && s.status !== 'gone' && s.ip !== '') await this.#confirm([s]);
  }

  async #confirm(servers: ServerInfo[]): Promise<void> {
    if (!this.#deps.a2sPing || servers.length === 0) return;
    const round = ++this.#liveRound;
    for (const s of servers) this.#liveAsked.set(s.id, round);
    const answers = await confirmLive(this.#deps.a2sPing, servers, () => this.#time());
    if (!this.#alive) return;
    // The newest word wins: a server that fell silent shows the relay's figures again, but an
    // answer to an older question never overwrites a newer one.
    for (const [id, live] of answers) if (this.#liveAsked.get(id) === round) this.live.set(id, live);
  }

  /** Selects the listed server at that address, or puts a direct entry on top and selects it. */
  tuneIn(host: string, port: number): void {
    const listed = this.servers.find((s) => s.ip === host && s.port === port);
    if (listed) {
      this.memory.selectedId = listed.id;
      return;
    }
    const entry = directEntry(host, port);
    this.servers = [entry, ...this.servers.filter((s) => s.id !== entry.id)];
    this.memory.selectedId = entry.id;
  }

  /**
   * Asks for pings of the shown online rows that have none, in batches of 12, one call at a time.
   * A newer request takes over after the batch in flight; a failed batch is asked again later.
   */
  requestPings(rows: readonly ServerInfo[]): void {
    this.#pingRows = rows;
    if (this.#pinging) {
      this.#pingAgain = true;
      return;
    }
    void this.#pingLoop();
  }

  async #pingLoop(): Promise<void> {
    this.#pinging = true;
    try {
      do {
        this.#pingAgain = false;
        const batches = pingBatches(this.#pingRows, (id) => this.pings.has(id) || this.#asking.has(id));
        for (const batch of batches) {
          if (!this.#alive || this.#pingAgain) break;
          for (const t of batch) this.#asking.add(t.id);
          try {
            const results = await this.#deps.pingHosts(batch);
            for (const r of results) this.pings.set(r.id, r.ms ?? 'lost');
          } catch {
            // asked again on the next pass
          } finally {
            for (const t of batch) this.#asking.delete(t.id);
          }
        }
      } while (this.#pingAgain && this.#alive);
    } finally {
      this.#pinging = false;
    }
  }
}
