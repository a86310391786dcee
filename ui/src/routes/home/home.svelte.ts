// The Home screen's data: the last session's pre-flight report and the watched servers, loaded
// once when the screen is created. Every watched server is listed: those past the first page are
// fetched by id, and each is asked for its own figures. Failures leave the line out, or the list
// empty when the directory cannot be reached at all.

import type {
  A2sResult,
  A2sTarget,
  AppConfig,
  LastSession,
  PingResult,
  PingTarget,
  PreflightReport,
  ServerInfo,
  ServerMod,
  ServerPage,
  ServerQueryOpts
} from '$lib/bridge/types';
import { monotonicNow } from '$lib/clock';
import { confirmLive, fetchByIds, goneEntry, type Live } from '$lib/live';
import type { HomePing } from './home';

export interface HomeDeps {
  fetchServers: (opts: ServerQueryOpts) => Promise<ServerPage>;
  pingHosts: (targets: PingTarget[]) => Promise<PingResult[]>;
  preflight: (serverMods: ServerMod[], profileId: string | null) => Promise<PreflightReport>;
  store: { readonly loading: { app: boolean }; readonly config: AppConfig | null };
  /** Watched servers past the first page are fetched by id; without it they are left out. */
  fetchServer?: (id: string) => Promise<ServerPage>;
  /** Each watched server's own figures; without it the relay's figures stand. */
  a2sPing?: (targets: A2sTarget[]) => Promise<A2sResult[]>;
  now?: () => number;
  /** How long to wait between looks at the store's loading flag. */
  pollMs?: number;
}

export interface Watched {
  /** The relay's record, or a stand-in (status "gone": the relay no longer knows it; "unknown": no answer). */
  server: ServerInfo;
  ping: HomePing;
  live?: Live;
}

const FIRST_PAGE: ServerQueryOpts = { search: null, nextKey: null, pageSize: 100 };

export class HomeData {
  report = $state.raw<PreflightReport | null>(null);
  /** Null while loading. */
  watched = $state.raw<Watched[] | null>(null);
  /** When the relay's figures of the list were fetched. */
  fetchedAt = $state<number | null>(null);
  now = $state(0);
  #deps: HomeDeps;
  #alive = true;

  constructor(deps: HomeDeps) {
    this.#deps = deps;
    this.now = this.#time();
  }

  #time(): number {
    // Only ages are measured here (of the relay's figures and the servers' answers).
    return this.#deps.now?.() ?? monotonicNow();
  }

  /** Brings the figures' ages up to date. */
  tick(): void {
    this.now = this.#time();
  }

  stop(): void {
    this.#alive = false;
  }

  async load(session: LastSession | null): Promise<void> {
    const d = this.#deps;
    if (session?.serverId) {
      try {
        const page = await d.fetchServers(FIRST_PAGE);
        const found = page.servers.find((s) => s.id === session.serverId);
        if (found) {
          const report = await d.preflight(found.mods.map((m) => ({ ...m })), session.profileId);
          if (this.#alive) this.report = report;
        }
      } catch {
        // no pre-flight line
      }
    }
    while (d.store.loading.app) {
      await new Promise((r) => setTimeout(r, d.pollMs ?? 80));
      if (!this.#alive) return;
    }
    const favorites = d.store.config?.favorites ?? [];
    if (favorites.length === 0) {
      this.watched = [];
      return;
    }
    try {
      const wanted = new Set(favorites);
      const page = await d.fetchServers(FIRST_PAGE);
      this.fetchedAt = this.#time();
      const servers = page.servers.filter((s) => wanted.has(s.id));
      const onPage = new Set(servers.map((s) => s.id));
      const missing = [...wanted].filter((id) => !onPage.has(id));
      if (missing.length > 0 && d.fetchServer) {
        const found = await fetchByIds(d.fetchServer, missing);
        missing.forEach((id, i) => {
          const r = found[i];
          servers.push(r.kind === 'found' ? r.server : { ...goneEntry(id), status: r.kind === 'gone' ? 'gone' : 'unknown' });
        });
      }
      const reachable = servers.filter((s) => s.status !== 'gone' && s.status !== 'unknown');
      const [results, live] = await Promise.all([
        reachable.length > 0 ? d.pingHosts(reachable.map((s) => ({ id: s.id, ip: s.ip }))) : Promise.resolve([]),
        d.a2sPing ? confirmLive(d.a2sPing, reachable, () => this.#time()) : Promise.resolve(new Map<string, Live>())
      ]);
      const ms = new Map(results.map((r) => [r.id, r.ms]));
      if (this.#alive) {
        this.watched = servers.map((server) => ({ server, ping: ms.get(server.id) ?? 'lost', live: live.get(server.id) }));
        this.now = this.#time();
      }
    } catch {
      if (this.#alive) this.watched = [];
    }
  }
}
