// The Home screen's data: the last session's pre-flight report and the watched servers, loaded
// once when the screen is created. Failures leave the line out or the list empty.

import type { AppConfig, LastSession, PingResult, PingTarget, PreflightReport, ServerInfo, ServerMod, ServerPage, ServerQueryOpts } from '$lib/bridge/types';
import type { HomePing } from './home';

export interface HomeDeps {
  fetchServers: (opts: ServerQueryOpts) => Promise<ServerPage>;
  pingHosts: (targets: PingTarget[]) => Promise<PingResult[]>;
  preflight: (serverMods: ServerMod[], profileId: string | null) => Promise<PreflightReport>;
  store: { readonly loading: { app: boolean }; readonly config: AppConfig | null };
  /** How long to wait between looks at the store's loading flag. */
  pollMs?: number;
}

export interface Watched {
  server: ServerInfo;
  ping: HomePing;
}

const FIRST_PAGE: ServerQueryOpts = { search: null, nextKey: null, pageSize: 100 };

export class HomeData {
  report = $state.raw<PreflightReport | null>(null);
  /** Null while loading. */
  watched = $state.raw<Watched[] | null>(null);
  #deps: HomeDeps;
  #alive = true;

  constructor(deps: HomeDeps) {
    this.#deps = deps;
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
      const servers = page.servers.filter((s) => wanted.has(s.id));
      const results = servers.length > 0 ? await d.pingHosts(servers.map((s) => ({ id: s.id, ip: s.ip }))) : [];
      const ms = new Map(results.map((r) => [r.id, r.ms]));
      if (this.#alive) this.watched = servers.map((server) => ({ server, ping: ms.get(server.id) ?? 'lost' }));
    } catch {
      if (this.#alive) this.watched = [];
    }
  }
}
