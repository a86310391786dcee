// The server list's rules: the stored screen memory, filtering, sorting, the 250-row cap, the
// texts of the kicker and rows, and which servers to ping next. Plain functions over plain data,
// so that a keystroke costs one pass over the list and the benchmark runs exactly this code.

import type { PingTarget, ServerInfo } from '$lib/bridge/types';
import { ROW_LIMIT } from '$lib/limits';

export const MAX_ROWS = ROW_LIMIT;
export const MAX_PAGES = 30;
export const PAGE_SIZE = 100;
export const REFRESH_MS = 120_000;
/** How often the selected server is asked for its own figures. */
export const LIVE_REFRESH_MS = 10_000;
export const SEARCH_DEBOUNCE_MS = 350;
export const PING_BATCH = 12;
export const MEMORY_KEY = 'tw.servers.ui';

/** A measured round trip in milliseconds, or "lost" when none came back. */
export type Ping = number | 'lost';

export type Tab = 'all' | 'favourites';
export type MapFilter = 'all' | 'everon' | 'arland' | 'kolguyev';
export type PlatformFilter = 'any' | 'pc' | 'xbox' | 'ps5';
export type ModFilter = 'any' | 'mine' | 'vanilla' | 'modded';
export type SortCol = 'name' | 'map' | 'players' | 'mods' | 'ping';
export type SortDir = 'asc' | 'desc';

/** What the screen remembers between visits and restarts. */
export interface ServersMemory {
  tab: Tab;
  search: string;
  mapFilter: MapFilter;
  platformFilter: PlatformFilter;
  modFilter: ModFilter;
  hideEmpty: boolean;
  hideFull: boolean;
  hidePassworded: boolean;
  sortCol: SortCol;
  sortDir: SortDir;
  selectedId: string | null;
}

export const DEFAULT_MEMORY: Readonly<ServersMemory> = Object.freeze({
  tab: 'all',
  search: '',
  mapFilter: 'all',
  platformFilter: 'any',
  modFilter: 'any',
  hideEmpty: false,
  hideFull: false,
  hidePassworded: false,
  sortCol: 'players',
  sortDir: 'desc',
  selectedId: null
});

const CHOICES = {
  tab: ['all', 'favourites'],
  mapFilter: ['all', 'everon', 'arland', 'kolguyev'],
  platformFilter: ['any', 'pc', 'xbox', 'ps5'],
  modFilter: ['any', 'mine', 'vanilla', 'modded'],
  sortCol: ['name', 'map', 'players', 'mods', 'ping'],
  sortDir: ['asc', 'desc']
} as const;

/**
 * The stored memory read back: missing or unreadable text gives the defaults, and each field that
 * is missing or holds a value the screen does not know takes its default.
 */
export function parseMemory(text: string | null | undefined): ServersMemory {
  const memory: ServersMemory = { ...DEFAULT_MEMORY };
  let raw: unknown;
  try {
    raw = text ? JSON.parse(text) : null;
  } catch {
    return memory;
  }
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return memory;
  const r = raw as Record<string, unknown>;
  for (const key of Object.keys(CHOICES) as (keyof typeof CHOICES)[]) {
    const v = r[key];
    if (typeof v === 'string' && (CHOICES[key] as readonly string[]).includes(v)) (memory as unknown as Record<string, unknown>)[key] = v;
  }
  if (typeof r.search === 'string') memory.search = r.search;
  for (const key of ['hideEmpty', 'hideFull', 'hidePassworded'] as const) {
    if (typeof r[key] === 'boolean') memory[key] = r[key];
  }
  if (typeof r.selectedId === 'string') memory.selectedId = r.selectedId;
  return memory;
}

const MAP_WORDS: [string, string][] = [
  ['everon', 'Everon'],
  ['arland', 'Arland'],
  ['kolguyev', 'Kolguyev']
];

/** The map a scenario is played on, as the list shows it. */
export function mapName(scenario: string | null): string {
  if (scenario === null) return '—';
  const lower = scenario.toLowerCase();
  for (const [word, name] of MAP_WORDS) if (lower.includes(word)) return name;
  return scenario;
}

export const isOnline = (s: ServerInfo) => s.status === 'online';

/** Style class of a ping in the list. */
export function listPingClass(ms: number): string {
  return ms < 60 ? 'ping-ok' : ms < 110 ? 'ping-mid' : 'ping-bad';
}

/** Style class of a ping in the detail panel. */
export function detailPingClass(ping: Ping): string {
  return ping === 'lost' ? 'ping-bad' : ping < 60 ? 'ping-ok' : 'ping-mid';
}

/** The filters of the memory plus what they compare against. */
export interface FilterInput {
  memory: Pick<ServersMemory, 'tab' | 'mapFilter' | 'platformFilter' | 'modFilter' | 'hideEmpty' | 'hideFull' | 'hidePassworded'>;
  favorites: ReadonlySet<string>;
  /** GUIDs of the local mods, upper case. */
  localGuids: ReadonlySet<string>;
}

function platformOk(platforms: string[], filter: PlatformFilter): boolean {
  switch (filter) {
    case 'pc':
      return platforms.length === 1 && platforms[0] === 'PLATFORM_PC';
    case 'xbox':
      return platforms.includes('PLATFORM_XBL');
    case 'ps5':
      return platforms.includes('PLATFORM_PSN');
    default:
      return true;
  }
}

function modsOk(s: ServerInfo, filter: ModFilter, localGuids: ReadonlySet<string>): boolean {
  switch (filter) {
    case 'vanilla':
      return s.mods.length === 0;
    case 'modded':
      return s.mods.length > 0;
    case 'mine':
      return s.mods.length > 0 && s.mods.every((m) => localGuids.has(m.modId.toUpperCase()));
    default:
      return true;
  }
}

/** The servers that pass the tab, the three drop-downs and the three chips, in list order. */
export function filterServers(list: readonly ServerInfo[], { memory, favorites, localGuids }: FilterInput): ServerInfo[] {
  // Read the settings once: on the page they sit behind a reactive proxy, which is slow to read
  // thousands of times.
  const { tab, mapFilter, platformFilter, modFilter, hideEmpty, hideFull, hidePassworded } = memory;
  return list.filter(
    (s) =>
      (tab !== 'favourites' || favorites.has(s.id)) &&
      (mapFilter === 'all' || (s.scenarioName ?? '').toLowerCase().includes(mapFilter)) &&
      platformOk(s.platforms, platformFilter) &&
      modsOk(s, modFilter, localGuids) &&
      (!hideEmpty || s.players > 0) &&
      (!hideFull || s.players < s.maxPlayers) &&
      (!hidePassworded || !s.password)
  );
}

const collator = new Intl.Collator();

type TextCol = 'name' | 'map';
const textOf = (s: ServerInfo, col: TextCol) => (col === 'name' ? s.name : (s.scenarioName ?? ''));

/** A list in locale order, with where each run of equal texts starts. */
interface TextOrder {
  order: ServerInfo[];
  /** For each position in `order`, the position where its run of equal texts begins. */
  runStart: Int32Array;
}
const orderCache = new WeakMap<readonly ServerInfo[], Partial<Record<TextCol, TextOrder>>>();

/**
 * The whole list in the locale order of names (or maps), computed once per list and column:
 * locale comparison is the costly part of a sort, and the window runs scripts without a JIT.
 */
function textOrder(full: readonly ServerInfo[], col: TextCol): TextOrder {
  let entry = orderCache.get(full);
  if (!entry) orderCache.set(full, (entry = {}));
  const known = entry[col];
  if (known) return known;
  // The engine's own sort calls the collator directly (no script between comparisons); texts
  // that compare equal share a rank, and the stable number sort keeps such servers in list order.
  const texts = [...new Set(full.map((s) => textOf(s, col)))].sort(collator.compare);
  const rank = new Map<string, number>();
  for (let i = 0, r = 0; i < texts.length; i++) {
    if (i > 0 && collator.compare(texts[i - 1], texts[i]) !== 0) r = i;
    rank.set(texts[i], r);
  }
  const rankOf = (s: ServerInfo) => rank.get(textOf(s, col))!;
  const order = numberSorted(full, rankOf);
  const runStart = new Int32Array(order.length);
  for (let i = 1; i < order.length; i++) runStart[i] = rankOf(order[i - 1]) === rankOf(order[i]) ? runStart[i - 1] : i;
  return (entry[col] = { order, runStart });
}

/**
 * `list` (a part of `full`, in `full`'s order) in text order: a walk over the cached order rather
 * than a sort. Descending walks the runs of equal texts backwards but each run forwards, so equal
 * servers keep their order as a stable sort would.
 */
function textSorted(list: readonly ServerInfo[], full: readonly ServerInfo[], col: TextCol, dir: SortDir): ServerInfo[] {
  const { order, runStart } = textOrder(full, col);
  const keep = list.length === full.length ? null : new Set(list);
  const out: ServerInfo[] = [];
  if (dir === 'asc') {
    for (const s of order) if (keep === null || keep.has(s)) out.push(s);
    return out;
  }
  for (let end = order.length; end > 0; ) {
    const start = runStart[end - 1];
    for (let i = start; i < end; i++) if (keep === null || keep.has(order[i])) out.push(order[i]);
    end = start;
  }
  return out;
}

/** Keys above every number a server can carry (32 bits): what has no number sorts after it. */
const NO_NUMBER = 2 ** 33;

/**
 * `list` stably sorted by a whole-number key (-2^32 … 2^33): each server becomes one number,
 * (key + 2^32) × 2^16 plus its position (below 2^50, so exact), and a typed array sorts those natively. A comparator sort would call back into script
 * tens of thousands of times, which is slow where scripts run without a JIT.
 */
function numberSorted(list: readonly ServerInfo[], key: (s: ServerInfo) => number): ServerInfo[] {
  if (list.length > 0xffff) return list.slice().sort((a, b) => key(a) - key(b));
  const packed = new Float64Array(list.length);
  for (let i = 0; i < list.length; i++) packed[i] = (key(list[i]) + 2 ** 32) * 0x10000 + i;
  packed.sort();
  const out = new Array<ServerInfo>(list.length);
  for (let i = 0; i < packed.length; i++) out[i] = list[packed[i] % 0x10000];
  return out;
}

/**
 * A sorted copy (the sort is stable: equal servers keep their order). For "ping", servers without
 * a number (pending or lost) come after the others in both directions. `full` is the list that
 * `list` was filtered from (in the same order); its locale order is kept between calls.
 */
export function sortServers(
  list: readonly ServerInfo[],
  col: SortCol,
  dir: SortDir,
  pingOf: (id: string) => Ping | undefined,
  full: readonly ServerInfo[] = list
): ServerInfo[] {
  const sign = dir === 'asc' ? 1 : -1;
  switch (col) {
    case 'name':
    case 'map': {
      // The walk needs every server of `list` in `full`; otherwise `list` is its own whole.
      const whole = full !== list && list.length <= full.length ? full : list;
      const sorted = textSorted(list, whole, col, dir);
      return sorted.length === list.length ? sorted : textSorted(list, list, col, dir);
    }
    case 'ping':
      return numberSorted(list, (s) => {
        const p = pingOf(s.id);
        return typeof p === 'number' ? sign * p : NO_NUMBER;
      });
    case 'players':
      return numberSorted(list, (s) => sign * s.players);
    case 'mods':
      return numberSorted(list, (s) => sign * s.mods.length);
  }
}

/** Entries made by direct connect (the relay's ids are numbers). */
export const isDirect = (s: Pick<ServerInfo, 'id'>) => s.id.startsWith('direct-');

/**
 * The shown list for one state of the screen: the matches and the first rows of their sorted
 * order. Direct-connect entries stay on top whatever the sort and filters (only the favourites
 * tab asks for a star): the player just tuned in to them, and sorted in with 0 players they would
 * sink out of sight below the 250 rows.
 */
export function deriveRows(
  list: readonly ServerInfo[],
  input: FilterInput & { sortCol: SortCol; sortDir: SortDir; pingOf: (id: string) => Ping | undefined }
): { matches: number; rows: ServerInfo[] } {
  const pinned: ServerInfo[] = [];
  let relayed: readonly ServerInfo[] = list;
  if (list.length > 0 && isDirect(list[0])) {
    // Direct entries are put at the front of the list, so only its head needs looking at.
    let n = 0;
    while (n < list.length && isDirect(list[n])) n++;
    for (const s of list.slice(0, n)) if (input.memory.tab !== 'favourites' || input.favorites.has(s.id)) pinned.push(s);
    relayed = list.slice(n);
  }
  const filtered = filterServers(relayed, input);
  const sorted = sortServers(filtered, input.sortCol, input.sortDir, input.pingOf, list);
  const all = pinned.length > 0 ? [...pinned, ...sorted] : sorted;
  return { matches: all.length, rows: all.length > MAX_ROWS ? all.slice(0, MAX_ROWS) : all };
}

/** The sort after a click on a column head. */
export function nextSort(col: SortCol, dir: SortDir, clicked: SortCol): { sortCol: SortCol; sortDir: SortDir } {
  if (clicked === col) return { sortCol: col, sortDir: dir === 'asc' ? 'desc' : 'asc' };
  return { sortCol: clicked, sortDir: clicked === 'name' || clicked === 'map' ? 'asc' : 'desc' };
}

/** The small line under a server's name. */
export function rowLine(s: ServerInfo): string {
  if (s.status === 'gone') return 'not on the relay';
  if (!isOnline(s)) return 'NO SIGNAL FROM RELAY';
  const words: string[] = [];
  if (s.password) words.push('PASSWORD');
  if (s.official) words.push('OFFICIAL');
  if (s.battlEye) words.push('BATTLEYE');
  words.push(
    s.platforms.includes('PLATFORM_PSN') ? 'ALL PLATFORMS · PS5 OK' : s.platforms.includes('PLATFORM_XBL') ? 'PC+XBOX' : 'PC'
  );
  return words.join(' · ');
}

/** "12 s ago" below a minute (at least 1 s), else whole minutes. */
export function ageText(fetchedAt: number, now: number): string {
  const s = Math.max(1, Math.floor((now - fetchedAt) / 1000));
  return s < 60 ? `${s} s ago` : `${Math.round(s / 60)} min ago`;
}

export interface KickerInput {
  waitingForFirst: boolean;
  servers: readonly ServerInfo[];
  refreshing: boolean;
  fetchedAt: number | null;
  /** Set while the kept list is shown: when it was saved. */
  cachedAt?: number | null;
  now: number;
}

/** A kept list older than this is not shown. */
export const CACHE_MAX_AGE_MS = 24 * 3600_000;

/** Whether a kept list saved at `savedAt` may be shown at `now` (not stale, not from the future). */
export function cacheUsable(savedAt: number, now: number): boolean {
  return savedAt <= now + 60_000 && now - savedAt <= CACHE_MAX_AGE_MS;
}

/** The line above the title. */
export function kickerText({ waitingForFirst, servers, refreshing, fetchedAt, cachedAt = null, now }: KickerInput): string {
  if (waitingForFirst) return 'contacting the relay…';
  if (cachedAt !== null) return `Cached list · ${ageText(cachedAt, now)}`;
  let live = 0;
  for (const s of servers) if (isOnline(s)) live++;
  const head = `${live} live · ${servers.length} servers`;
  if (refreshing) return `${head} · refreshing…`;
  return fetchedAt === null ? head : `${head} · ${ageText(fetchedAt, now)}`;
}

export const matchesText = (n: number) => `${n} ${n === 1 ? 'match' : 'matches'}`;

/** The shown online servers that have no ping yet (and are not being asked), in batches. */
export function pingBatches(
  rows: readonly ServerInfo[],
  known: (id: string) => boolean,
  size = PING_BATCH
): PingTarget[][] {
  const targets = rows.filter((s) => isOnline(s) && !known(s.id)).map((s) => ({ id: s.id, ip: s.ip }));
  const batches: PingTarget[][] = [];
  for (let i = 0; i < targets.length; i += size) batches.push(targets.slice(i, i + size));
  return batches;
}
