// Loopback fakes for the Servers and Home browser tests: a server directory that answers as the
// relay does (JSON:API pages of 100 linked by links.next), a workshop site that knows the sizes
// of a few mods, a mod library on disk, and a Steam client that records its arguments.

import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { dirname, join } from 'node:path';
import { steamWithGame, type Devhost } from './devhost.ts';

export interface FakeServer {
  id: string;
  name: string;
  ip: string;
  port: number;
  /** Where the server answers A2S (a loopback responder's port); 17777 when not given. */
  portQuery?: number;
  players: number;
  maxPlayers: number;
  status: string;
  password?: boolean;
  platforms?: string[];
  scenarioName?: string | null;
  mods?: { modId: string; name: string; version: string }[];
}

/** Mods of the partly installed server: current, held in cache, outdated, missing. */
export const MOD = {
  current: 'AA00000000000001',
  cached: '59674C2ACC3D6DBC',
  outdated: 'AA00000000000003',
  missing: 'AA00000000000004',
  broken: 'AA00000000000005'
};
export const MIB = 1024 * 1024;

/** The servers every directory of these tests starts with (first page, in this order). */
export const SPECIAL: FakeServer[] = [
  {
    id: '501', name: 'Night Ops Everon', ip: '127.0.0.5', port: 2001, players: 41, maxPlayers: 64, status: 'online',
    scenarioName: 'Conflict - Everon',
    mods: [
      { modId: MOD.current, name: 'Field Kitchen', version: '1.0.0' },
      { modId: MOD.cached.toLowerCase(), name: 'RHS Lite', version: '1.1.0' },
      { modId: MOD.outdated, name: 'Old Radios', version: '2.0.0' },
      { modId: MOD.missing, name: 'New Maps', version: '1.0.0' }
    ]
  },
  { id: '502', name: 'Quiet Hollow', ip: '127.0.0.6', port: 2001, players: 0, maxPlayers: 64, status: 'online', scenarioName: 'Conflict - Arland' },
  { id: '503', name: 'Dead Air', ip: '127.0.0.7', port: 2001, players: 3, maxPlayers: 32, status: 'offline', scenarioName: 'Conflict - Everon' },
  // 240.0.0.0/4 is reserved: the ping tool gets no answer from it.
  { id: '504', name: 'Far Shore', ip: '240.0.0.1', port: 2001, players: 12, maxPlayers: 64, status: 'online', scenarioName: 'Combat Ops - Kolguyev' },
  {
    id: '505', name: 'Kitchen Only', ip: '127.0.0.8', port: 2001, players: 9, maxPlayers: 16, status: 'online', scenarioName: 'GM Everon',
    mods: [{ modId: MOD.current, name: 'Field Kitchen', version: '1.0.0' }]
  }
];

/** `count` servers: the special ones, then filler on loopback addresses ("Relay 00042"). */
export function directoryOf(count: number): FakeServer[] {
  const list = SPECIAL.slice(0, count);
  for (let i = list.length; i < count; i++) {
    list.push({
      id: String(10_000 + i),
      name: `Relay ${String(i).padStart(5, '0')}`,
      ip: `127.1.${(i >> 8) & 255}.${i & 255}`,
      port: 2001,
      players: (i * 7) % 65,
      maxPlayers: 64,
      status: i % 50 === 0 ? 'offline' : 'online',
      scenarioName: ['Conflict - Everon', 'Conflict - Arland', null][i % 3],
      mods: i % 4 === 0 ? [{ modId: 'BB' + String(i).padStart(14, '0'), name: 'Filler', version: '1' }] : []
    });
  }
  return list;
}

function document(s: FakeServer) {
  return {
    type: 'server',
    id: s.id,
    attributes: {
      name: s.name, ip: s.ip, port: s.port, portQuery: s.portQuery ?? 17777, players: s.players, maxPlayers: s.maxPlayers, rank: 1,
      country: 'DE', status: s.status,
      details: {
        version: '1.2.0', password: s.password ?? false, official: false, battlEye: true,
        supportedGameClientTypes: s.platforms ?? ['PLATFORM_PC'],
        reforger: { scenarioName: s.scenarioName ?? null, mods: s.mods ?? [] }
      }
    }
  };
}

export interface Relay {
  url: string;
  /** Every request's path and query, in arrival order, with the time it arrived. */
  requests: { path: string; search: string | null; at: number }[];
  /** Searches whose pages are held back this long (ms). */
  slow: Map<string, number>;
  /** Searches answered from their own list rather than by name. */
  lists: Map<string, FakeServer[]>;
  /** How long the first page of the unsearched list is held back (ms); 0: not at all. */
  firstPageDelay: number;
  /** Listing pages sent so far (counted when the answer goes out, not when asked). */
  answered: number;
  /** This many listing requests from now on are answered 429, as a directory over its limits does. */
  refuse: number;
  /** Holds the next answer to `search` until the test releases it. */
  hold(search: string): Hold;
  reset(): void;
}

export interface Hold {
  /** Whether the held request has come in. */
  readonly arrived: boolean;
  release(): void;
}

/** A directory on 127.0.0.1 serving `servers`; a search keeps the names that contain it. */
export async function startRelay(servers: FakeServer[]): Promise<Relay> {
  const holds = new Map<string, { arrived: boolean; released: Promise<void>; release: () => void }>();
  const relay: Relay = {
    url: '',
    requests: [],
    slow: new Map(),
    lists: new Map(),
    firstPageDelay: 0,
    answered: 0,
    refuse: 0,
    hold(search) {
      let release = () => {};
      const released = new Promise<void>((r) => (release = r));
      const hold = { arrived: false, released, release };
      holds.set(search, hold);
      return hold;
    },
    reset() {
      this.requests.length = 0;
      this.answered = 0;
    }
  };
  const http = createServer((req: IncomingMessage, res: ServerResponse) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const search = url.searchParams.get('filter[search]');
    relay.requests.push({ path: url.pathname + url.search, search, at: Date.now() });
    // One server by id, as the relay answers it: the document, or 404 for an id it does not know.
    const one = /^\/servers\/([^/]+)$/.exec(url.pathname);
    if (one) {
      const found = servers.find((s) => s.id === decodeURIComponent(one[1]));
      if (!found) res.writeHead(404, { 'Content-Type': 'application/json' }).end('{"errors":[{"status":"404","title":"Unknown Server"}]}');
      else res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ data: document(found) }));
      return;
    }
    if (url.pathname !== '/servers' || url.searchParams.get('filter[game]') !== 'reforger') {
      res.writeHead(404).end();
      return;
    }
    if (relay.refuse > 0) {
      relay.refuse--;
      res.writeHead(429, { 'Content-Type': 'application/json' }).end('{"errors":[{"status":"429","title":"Too Many Requests"}]}');
      return;
    }
    const key = Number(url.searchParams.get('page[key]') ?? '0');
    const all =
      search === null
        ? servers
        : (relay.lists.get(search) ?? servers.filter((s) => s.name.toLowerCase().includes(search.toLowerCase())));
    const page = all.slice(key * 100, key * 100 + 100);
    let next: string | null = null;
    if ((key + 1) * 100 < all.length) {
      const n = new URL(url.toString());
      n.searchParams.set('page[key]', String(key + 1));
      // The relay's own spelling: brackets unencoded.
      next = `${relay.url}/servers?${n.searchParams.toString().replace(/%5B/g, '[').replace(/%5D/g, ']')}`;
    }
    const body = JSON.stringify({ data: page.map(document), links: { next }, meta: { total: all.length } });
    const send = () => {
      relay.answered++;
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(body);
    };
    const wait = search !== null ? relay.slow.get(search) : key === 0 ? relay.firstPageDelay : undefined;
    const held = search !== null ? holds.get(search) : undefined;
    if (held) {
      holds.delete(search!);
      held.arrived = true;
      void held.released.then(send);
    } else if (wait) setTimeout(send, wait);
    else send();
  });
  await new Promise<void>((resolve) => http.listen(0, '127.0.0.1', resolve));
  http.unref();
  relay.url = `http://127.0.0.1:${(http.address() as AddressInfo).port}`;
  return relay;
}

/** A workshop site whose build answers the sizes given by mod id (others: no asset). */
export async function startWorkshop(sizes: Record<string, number>): Promise<string> {
  const http = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    if (path === '/workshop') {
      res.writeHead(200, { 'Content-Type': 'text/html' }).end('<script>{"buildId":"b1"}</script>');
      return;
    }
    const m = /^\/_next\/data\/b1\/workshop\/([^/]+)\.json$/.exec(path);
    const size = m ? sizes[m[1].toUpperCase()] : undefined;
    if (size === undefined) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ pageProps: { asset: { currentVersionSize: size } } }));
  });
  await new Promise<void>((resolve) => http.listen(0, '127.0.0.1', resolve));
  http.unref();
  return `http://127.0.0.1:${(http.address() as AddressInfo).port}`;
}

const STEAM = '.local/share/Steam/steam.sh';

/** Steam with the game, whose client writes each argument on a line of ~/steam-argv. */
export function recordingSteam(): Record<string, string> {
  return {
    ...steamWithGame(),
    [STEAM]:
      '#!/bin/sh\nfor a in "$@"; do printf \'%s\\n\' "$a"; done > "$HOME/steam-argv.part"\nmv "$HOME/steam-argv.part" "$HOME/steam-argv"\n'
  };
}

/** Makes the fixture Steam client runnable (fixture files are written without the mode). */
export function armSteam(host: Devhost): void {
  chmodSync(join(host.home, STEAM), 0o755);
}

/** The arguments the fixture Steam client last received, or null before it ran. */
export function steamArgs(host: Devhost): string[] | null {
  const file = join(host.home, 'steam-argv');
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').slice(0, -1) : null;
}

function put(file: string, text: string) {
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, text);
}

function addon(library: string, dirName: string, guid: string, name: string, version: string, corrupted = false) {
  put(
    join(library, 'addons', dirName, 'meta'),
    JSON.stringify({ meta: { id: guid, name, versions: [{ version, corrupted }] } })
  );
}

/**
 * A library in the devhost's home, made the configured one: Field Kitchen current, RHS Lite at
 * 1.0.0 with 1.1.0 held in its cache, Old Radios at 1.0.0; with `broken`, a corrupted addon too.
 */
export async function installLibrary(host: Devhost, { broken = false } = {}): Promise<string> {
  const library = join(host.home, 'Library');
  addon(library, `Kitchen_${MOD.current}`, MOD.current, 'Field Kitchen', '1.0.0');
  addon(library, `Rhs_${MOD.cached}`, MOD.cached, 'RHS Lite', '1.0.0');
  addon(library, `Radios_${MOD.outdated}`, MOD.outdated, 'Old Radios', '1.0.0');
  for (const v of ['1.0.0', '1.1.0']) mkdirSync(join(library, 'cache', 'mods', MOD.cached, v), { recursive: true });
  if (broken) addon(library, `Broken_${MOD.broken}`, MOD.broken, 'Cracked Pak', '1.0.0', true);
  const state = (await host.invoke('get_app_state')).result as { config: Record<string, unknown> };
  const saved = await host.invoke('save_config', { config: { ...state.config, libraryDir: library } });
  if (!saved.ok) throw new Error(`save_config: ${saved.error}`);
  return library;
}

/** Sets the watch list in the stored configuration. */
export async function setFavorites(host: Devhost, favorites: string[]): Promise<void> {
  const state = (await host.invoke('get_app_state')).result as { config: Record<string, unknown> };
  const saved = await host.invoke('save_config', { config: { ...state.config, favorites } });
  if (!saved.ok) throw new Error(`save_config: ${saved.error}`);
}
