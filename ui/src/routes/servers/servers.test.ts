import { describe, expect, it } from 'vitest';
import { mod, server } from './fixtures';
import {
  ageText,
  DEFAULT_MEMORY,
  deriveRows,
  filterServers,
  kickerText,
  listPingClass,
  detailPingClass,
  mapName,
  MAX_ROWS,
  matchesText,
  nextSort,
  parseMemory,
  pingBatches,
  rowLine,
  sortServers,
  type FilterInput,
  type Ping
} from './servers';

describe('screen memory', () => {
  it.each([
    ['missing', null],
    ['not JSON', '{tab:'],
    ['an array', '[1,2]'],
    ['a number', '7'],
    ['JSON null', 'null']
  ])('%s gives the defaults', (_what, text) => {
    expect(parseMemory(text)).toEqual(DEFAULT_MEMORY);
  });

  it('keeps known values and replaces unknown or missing fields by their defaults', () => {
    const m = parseMemory(
      JSON.stringify({ tab: 'favourites', search: 'night', mapFilter: 'mars', platformFilter: 'ps5', modFilter: 1,
        hideEmpty: true, hideFull: 'yes', sortCol: 'ping', sortDir: 'sideways', selectedId: 42, extra: true })
    );
    expect(m).toEqual({ ...DEFAULT_MEMORY, tab: 'favourites', search: 'night', platformFilter: 'ps5', hideEmpty: true, sortCol: 'ping' });
    expect(parseMemory('{"selectedId":"123"}').selectedId).toBe('123');
  });
});

describe('texts', () => {
  it.each([
    [null, '—'],
    ['Conflict - Everon', 'Everon'],
    ['GM ARLAND', 'Arland'],
    ['kolguyev combat ops', 'Kolguyev'],
    ['Everon vs Arland', 'Everon'],
    ['Custom Island', 'Custom Island']
  ])('map of %s is %s', (scenario, name) => expect(mapName(scenario)).toBe(name));

  it.each([
    [{}, 'PC'],
    [{ password: true, official: true, battlEye: true }, 'PASSWORD · OFFICIAL · BATTLEYE · PC'],
    [{ platforms: ['PLATFORM_PC', 'PLATFORM_XBL'] }, 'PC+XBOX'],
    [{ platforms: ['PLATFORM_PC', 'PLATFORM_XBL', 'PLATFORM_PSN'], official: true }, 'OFFICIAL · ALL PLATFORMS · PS5 OK'],
    [{ status: 'offline', password: true }, 'NO SIGNAL FROM RELAY'],
    [{ status: 'unknown' }, 'NO SIGNAL FROM RELAY']
  ])('row line of %j', (over, line) => expect(rowLine(server('1', over))).toBe(line));

  it('ping classes differ between the list and the panel', () => {
    expect([0, 59, 60, 109, 110].map(listPingClass)).toEqual(['ping-ok', 'ping-ok', 'ping-mid', 'ping-mid', 'ping-bad']);
    expect(([59, 60, 500, 'lost'] as Ping[]).map(detailPingClass)).toEqual(['ping-ok', 'ping-mid', 'ping-mid', 'ping-bad']);
  });

  it.each([
    [0, '1 s ago'],
    [999, '1 s ago'],
    [59_999, '59 s ago'],
    [60_000, '1 min ago'],
    [89_000, '1 min ago'],
    [90_000, '2 min ago'],
    [-5_000, '1 s ago']
  ])('age after %d ms reads %s', (ms, text) => expect(ageText(1_000_000, 1_000_000 + ms)).toBe(text));

  it('kicker: waiting, counted, refreshing', () => {
    const servers = [server('1'), server('2', { status: 'offline' }), server('3')];
    const base = { waitingForFirst: false, servers, refreshing: false, fetchedAt: 0, now: 12_500 };
    expect(kickerText({ ...base, waitingForFirst: true })).toBe('contacting the relay…');
    expect(kickerText(base)).toBe('2 live · 3 servers · 12 s ago');
    expect(kickerText({ ...base, refreshing: true })).toBe('2 live · 3 servers · refreshing…');
    expect(kickerText({ ...base, servers: [], fetchedAt: null })).toBe('0 live · 0 servers');
  });

  it('matches in singular and plural', () => {
    expect([0, 1, 2].map(matchesText)).toEqual(['0 matches', '1 match', '2 matches']);
  });
});

describe('filtering', () => {
  const list = [
    server('vanilla', { players: 0, scenarioName: 'Conflict - Arland' }),
    server('mine', { mods: [mod('aaaa000000000001'), mod('BBBB000000000002')], players: 64 }),
    server('partly', { mods: [mod('AAAA000000000001'), mod('CCCC000000000003')], password: true, scenarioName: null }),
    server('xbox', { platforms: ['PLATFORM_PC', 'PLATFORM_XBL'], scenarioName: 'KOLGUYEV' }),
    server('ps', { platforms: ['PLATFORM_PC', 'PLATFORM_XBL', 'PLATFORM_PSN'] }),
    server('noplat', { platforms: [] })
  ];
  const input = (memory: Partial<FilterInput['memory']>): FilterInput => ({
    memory: { ...DEFAULT_MEMORY, ...memory },
    favorites: new Set(['xbox', 'gone']),
    localGuids: new Set(['AAAA000000000001', 'BBBB000000000002'])
  });
  const ids = (memory: Partial<FilterInput['memory']>) => filterServers(list, input(memory)).map((s) => s.id);

  it.each([
    [{}, ['vanilla', 'mine', 'partly', 'xbox', 'ps', 'noplat']],
    [{ tab: 'favourites' }, ['xbox']],
    [{ mapFilter: 'everon' }, ['mine', 'ps', 'noplat']],
    [{ mapFilter: 'arland' }, ['vanilla']],
    [{ mapFilter: 'kolguyev' }, ['xbox']],
    [{ platformFilter: 'pc' }, ['vanilla', 'mine', 'partly']],
    [{ platformFilter: 'xbox' }, ['xbox', 'ps']],
    [{ platformFilter: 'ps5' }, ['ps']],
    [{ modFilter: 'vanilla' }, ['vanilla', 'xbox', 'ps', 'noplat']],
    [{ modFilter: 'modded' }, ['mine', 'partly']],
    [{ modFilter: 'mine' }, ['mine']],
    [{ hideEmpty: true }, ['mine', 'partly', 'xbox', 'ps', 'noplat']],
    [{ hideFull: true }, ['vanilla', 'partly', 'xbox', 'ps', 'noplat']],
    [{ hidePassworded: true }, ['vanilla', 'mine', 'xbox', 'ps', 'noplat']],
    [{ hideEmpty: true, hideFull: true, hidePassworded: true, platformFilter: 'xbox' }, ['xbox', 'ps']]
  ] as [Partial<FilterInput['memory']>, string[]][])('%j keeps %j', (memory, expected) => {
    expect(ids(memory)).toEqual(expected);
  });
});

describe('sorting', () => {
  const list = [
    server('a', { name: 'bravo', players: 5, mods: [mod('1')], scenarioName: null }),
    server('b', { name: 'Alpha', players: 5, mods: [], scenarioName: 'Kolguyev' }),
    server('c', { name: 'charlie', players: 9, mods: [mod('1'), mod('2')], scenarioName: 'Arland' }),
    server('d', { name: 'delta', players: 1, mods: [mod('1')], scenarioName: 'Arland' })
  ];
  const pings = new Map<string, Ping>([['a', 80], ['b', 'lost'], ['d', 20]]);
  const order = (col: Parameters<typeof sortServers>[1], dir: 'asc' | 'desc') =>
    sortServers(list, col, dir, (id) => pings.get(id)).map((s) => s.id);

  it.each([
    ['name', 'asc', ['b', 'a', 'c', 'd']],
    ['name', 'desc', ['d', 'c', 'a', 'b']],
    ['map', 'asc', ['a', 'c', 'd', 'b']],
    ['players', 'desc', ['c', 'a', 'b', 'd']],
    ['players', 'asc', ['d', 'a', 'b', 'c']],
    ['mods', 'asc', ['b', 'a', 'd', 'c']],
    ['ping', 'asc', ['d', 'a', 'b', 'c']],
    ['ping', 'desc', ['a', 'd', 'b', 'c']]
  ] as const)('%s %s, equal ones keep their order, unpinged last', (col, dir, expected) => {
    expect(order(col, dir)).toEqual(expected);
  });

  it('a filtered part sorts by text as it would alone; names that compare equal keep their order', () => {
    const full = [server('1', { name: 'b' }), server('2', { name: 'a' }), server('3', { name: 'B' }), server('4', { name: 'a' }), server('5', { name: 'c' })];
    const part = full.filter((s) => s.id !== '3');
    const ids = (l: typeof full) => l.map((s) => s.id);
    for (const dir of ['asc', 'desc'] as const) {
      expect(ids(sortServers(part, 'name', dir, () => undefined, full))).toEqual(ids(sortServers(part, 'name', dir, () => undefined)));
    }
    expect(ids(sortServers(full, 'name', 'asc', () => undefined))).toEqual(['2', '4', '1', '3', '5']);
    expect(ids(sortServers(full, 'name', 'desc', () => undefined))).toEqual(['5', '3', '1', '2', '4']);
    expect(ids(sortServers(part, 'name', 'desc', () => undefined, full))).toEqual(['5', '1', '2', '4']);
    // A list that is not a part of the given whole is sorted on its own.
    expect(ids(sortServers([server('9', { name: 'z' }), full[1]], 'name', 'asc', () => undefined, full))).toEqual(['2', '9']);
  });

  it('leaves the input alone', () => {
    const before = list.map((s) => s.id);
    order('name', 'desc');
    expect(list.map((s) => s.id)).toEqual(before);
  });

  it.each([
    ['players', 'desc', 'players', 'players', 'asc'],
    ['players', 'asc', 'name', 'name', 'asc'],
    ['name', 'asc', 'map', 'map', 'asc'],
    ['name', 'asc', 'ping', 'ping', 'desc'],
    ['ping', 'desc', 'mods', 'mods', 'desc']
  ] as const)('%s %s, click on %s gives %s %s', (col, dir, clicked, sortCol, sortDir) => {
    expect(nextSort(col, dir, clicked)).toEqual({ sortCol, sortDir });
  });
});

describe('rows and pings', () => {
  it('caps the rows at 250 and counts every match', () => {
    const list = Array.from({ length: 600 }, (_, i) => server(String(i), { players: i % 7 }));
    const { matches, rows } = deriveRows(list, {
      memory: { ...DEFAULT_MEMORY, hideEmpty: true },
      favorites: new Set(),
      localGuids: new Set(),
      sortCol: 'players',
      sortDir: 'desc',
      pingOf: () => undefined
    });
    expect(matches).toBe(600 - Math.ceil(600 / 7));
    expect(rows).toHaveLength(MAX_ROWS);
    expect(rows[0].players).toBe(6);
    const sixes = rows.filter((s) => s.players === 6).map((s) => Number(s.id));
    expect(sixes).toEqual([...sixes].sort((a, b) => a - b));
  });

  it('sorts the largest numbers a server can carry, and keeps the unpinged last', () => {
    const list = [server('a', { players: 4294967295 }), server('b', { players: 0 }), server('c', { players: 4294967295 })];
    expect(sortServers(list, 'players', 'desc', () => undefined).map((s) => s.id)).toEqual(['a', 'c', 'b']);
    const pings = new Map<string, Ping>([['a', 4294967295], ['b', 0]]);
    expect(sortServers(list, 'ping', 'desc', (id) => pings.get(id)).map((s) => s.id)).toEqual(['a', 'b', 'c']);
    expect(sortServers(list, 'ping', 'asc', (id) => pings.get(id)).map((s) => s.id)).toEqual(['b', 'a', 'c']);
  });

  it('keeps direct entries on top whatever the sort and filters; the favourites tab asks for a star', () => {
    const list = [server('direct-a:1', { players: 0, status: 'unknown' }), server('direct-b:2', { players: 0, status: 'unknown' }), server('1', { players: 5 }), server('2', { players: 9 })];
    const rows = (memory: Partial<FilterInput['memory']>, favorites: string[] = []) =>
      deriveRows(list, { memory: { ...DEFAULT_MEMORY, ...memory }, favorites: new Set(favorites), localGuids: new Set(), sortCol: 'players', sortDir: 'desc', pingOf: () => undefined });
    expect(rows({}).rows.map((s) => s.id)).toEqual(['direct-a:1', 'direct-b:2', '2', '1']);
    expect(rows({ hideEmpty: true, modFilter: 'modded' })).toMatchObject({ matches: 2, rows: [{ id: 'direct-a:1' }, { id: 'direct-b:2' }] });
    expect(rows({ tab: 'favourites' }, ['direct-b:2', '1']).rows.map((s) => s.id)).toEqual(['direct-b:2', '1']);
  });

  it('asks for online rows without a ping, twelve at a time', () => {
    const rows = Array.from({ length: 30 }, (_, i) => server(`s${i}`, { ip: `127.0.0.${i + 1}`, status: i === 3 ? 'offline' : 'online' }));
    const known = new Set(['s0', 's1']);
    const batches = pingBatches(rows, (id) => known.has(id));
    expect(batches.map((b) => b.length)).toEqual([12, 12, 3]);
    expect(batches[0][0]).toEqual({ id: 's2', ip: '127.0.0.3' });
    expect(batches.flat().map((t) => t.id)).not.toContain('s3');
    expect(pingBatches([], () => false)).toEqual([]);
  });
});
