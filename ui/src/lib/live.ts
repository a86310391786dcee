// Live figures: what a game server says about itself over A2S, set against what the directory
// last saw. Watched servers and the selected one are asked directly; a row shows whose figures
// it shows and how old they are. Also the look-up of watched servers by id, for those that are
// not in the list at hand.

import { errorMessage } from '$lib/bridge/client';
import type { A2sResult, A2sTarget, ServerInfo, ServerPage } from '$lib/bridge/types';

/** A server's own answer (with when it came), or the time it failed to answer. */
export type Live =
  | { ok: true; players: number; maxPlayers: number; version: string | null; at: number }
  | { ok: false; at: number };

/** The relay and the server may differ by this many players before the panel says so. */
export const DISAGREE_ABOVE = 2;
/** How many watched servers are fetched by id at once. */
export const FETCH_BY_ID_LIMIT = 8;

/** Where a server answers A2S: the directory's query port, else its game port. */
export const queryTarget = (s: Pick<ServerInfo, 'ip' | 'port' | 'portQuery'>): A2sTarget => ({
  host: s.ip,
  port: s.portQuery ?? s.port
});

const key = (t: A2sTarget) => `${t.host}:${t.port}`;

/** A short age: "4 s", "3 min", "2 h". */
export function shortAge(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  if (s < 60) return `${s} s`;
  if (s < 3600) return `${Math.floor(s / 60)} min`;
  return `${Math.floor(s / 3600)} h`;
}

/** The figures shown for a server: its own answer when it gave one, else the relay's. */
export function shownFigures(s: ServerInfo, live: Live | undefined): { players: number; maxPlayers: number; version: string | null } {
  if (live?.ok) return { players: live.players, maxPlayers: live.maxPlayers, version: live.version ?? s.version };
  return { players: s.players, maxPlayers: s.maxPlayers, version: s.version };
}

/** "live · 4 s" for an answer, else "relay · {age of the directory load}". */
export function sourceLabel(live: Live | undefined, relayAt: number | null, now: number): { text: string; live: boolean } {
  if (live?.ok) return { text: `live · ${shortAge(now - live.at)}`, live: true };
  return { text: relayAt === null ? 'relay' : `relay · ${shortAge(now - relayAt)}`, live: false };
}

/** The relay's count when it differs from the server's own by more than two, else null. */
export function relayDisagrees(s: ServerInfo, live: Live | undefined): number | null {
  if (!live?.ok) return null;
  return Math.abs(s.players - live.players) > DISAGREE_ABOVE ? s.players : null;
}

/** Whether the server is full by the figures shown. */
export function isFull(s: ServerInfo, live: Live | undefined): boolean {
  const f = shownFigures(s, live);
  return f.maxPlayers > 0 && f.players >= f.maxPlayers;
}

/**
 * Asks each server once (servers sharing an address are asked once) and answers by server id;
 * a server missing from the answer, or a failed call, counts as not answering.
 */
export async function confirmLive(
  a2sPing: (targets: A2sTarget[]) => Promise<A2sResult[]>,
  servers: readonly ServerInfo[],
  now: () => number
): Promise<Map<string, Live>> {
  const out = new Map<string, Live>();
  if (servers.length === 0) return out;
  const targets = new Map<string, A2sTarget>();
  for (const s of servers) targets.set(key(queryTarget(s)), queryTarget(s));
  let results: A2sResult[] = [];
  try {
    results = await a2sPing([...targets.values()]);
  } catch {
    // all count as silent
  }
  const at = now();
  const byAddress = new Map(results.map((r) => [key(r), r]));
  for (const s of servers) {
    const r = byAddress.get(key(queryTarget(s)));
    out.set(
      s.id,
      r?.ok && r.players !== null && r.maxPlayers !== null
        ? { ok: true, players: r.players, maxPlayers: r.maxPlayers, version: r.version, at }
        : { ok: false, at }
    );
  }
  return out;
}

/** A watched id looked up by id: found, no longer known to the relay, or not answered. */
export type ById = { kind: 'found'; server: ServerInfo } | { kind: 'gone' } | { kind: 'failed' };

// The directory answers an id it does not know with 404; any other failure says nothing
// about the server.
const NOT_KNOWN = /\bHTTP 404\b/;

/** Fetches each id, at most `limit` at a time, answering in the order of `ids`. */
export async function fetchByIds(
  fetchServer: (id: string) => Promise<ServerPage>,
  ids: readonly string[],
  limit = FETCH_BY_ID_LIMIT
): Promise<ById[]> {
  const out: ById[] = new Array(ids.length);
  let next = 0;
  async function worker() {
    while (next < ids.length) {
      const i = next++;
      try {
        const page = await fetchServer(ids[i]);
        const server = page.servers.find((s) => s.id === ids[i]);
        out[i] = server ? { kind: 'found', server } : { kind: 'gone' };
      } catch (error) {
        out[i] = NOT_KNOWN.test(errorMessage(error)) ? { kind: 'gone' } : { kind: 'failed' };
      }
    }
  }
  await Promise.all(Array.from({ length: Math.min(limit, ids.length) }, worker));
  return out;
}

/** The stand-in row of a watched server the relay no longer knows (named from `known` if there). */
export function goneEntry(id: string, known?: Pick<ServerInfo, 'name'>): ServerInfo {
  return {
    id,
    name: known?.name ?? `Server ${id}`,
    ip: '',
    port: 0,
    portQuery: null,
    players: 0,
    maxPlayers: 0,
    rank: null,
    country: null,
    status: 'gone',
    version: null,
    password: false,
    official: false,
    battlEye: false,
    platforms: [],
    scenarioName: null,
    mods: []
  };
}

export const isGone = (s: Pick<ServerInfo, 'status'>) => s.status === 'gone';
