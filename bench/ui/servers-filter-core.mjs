// The measured part of the Servers screen's keystroke benchmark. No Node-only API: the same
// function runs in Node and in a web view page (see servers-filter.mjs --html).
//
//   runKeystrokeBench(rules, { servers, rounds }) -> { cases: [{ name, perLoad, medianMs, p95Ms }], allMedianMs, allP95Ms }
//   (the two "all" figures cover the keystroke cases, not the once-per-load one)
//
// `rules` is the compiled module of ui/src/routes/servers/servers.ts (the page's own functions);
// one keystroke is one derivation of the shown rows: filter, sort, cap at 250.

/** A deterministic directory of `n` servers shaped like the relay's answers. */
export function makeServers(n) {
  let seed = 12345;
  const rand = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
  const maps = ['Conflict - Everon', 'Conflict - Arland', 'Combat Ops - Kolguyev', 'GM Everon', null, 'Custom Island'];
  const words = ['Night', 'Ops', 'Zeus', 'Hardcore', 'Milsim', 'Casual', 'EU', 'US', 'Tarnwick', 'Öst', 'Élan', 'Relay'];
  const plats = [['PLATFORM_PC'], ['PLATFORM_PC', 'PLATFORM_XBL'], ['PLATFORM_PC', 'PLATFORM_XBL', 'PLATFORM_PSN']];
  const servers = [];
  for (let i = 0; i < n; i++) {
    const modCount = rand() < 0.4 ? 0 : Math.floor(rand() * 40);
    const mods = [];
    for (let m = 0; m < modCount; m++) {
      const guid = (0x5965000000000000 + Math.floor(rand() * 5000)).toString(16).toUpperCase().padStart(16, '0');
      mods.push({ modId: guid, name: `Mod ${m}`, version: '1.0.' + m });
    }
    const maxPlayers = [32, 64, 128][i % 3];
    servers.push({
      id: String(10000000 + i),
      name: `${words[i % words.length]} ${words[(i * 7) % words.length]} #${i}`,
      ip: `10.${(i >> 16) & 255}.${(i >> 8) & 255}.${i & 255}`,
      port: 2001,
      portQuery: 17777,
      players: Math.floor(rand() * (maxPlayers + 1)),
      maxPlayers,
      rank: i + 1,
      country: 'DE',
      status: rand() < 0.95 ? 'online' : 'offline',
      version: '1.2.0',
      password: rand() < 0.15,
      official: rand() < 0.05,
      battlEye: rand() < 0.7,
      platforms: plats[i % 3],
      scenarioName: maps[i % maps.length],
      mods
    });
  }
  return servers;
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

/** Times one derivation per "keystroke" for several screen states; returns median and p95 in ms. */
export function runKeystrokeBench(rules, { servers, rounds = 200 }) {
  const defaults = rules.DEFAULT_MEMORY;
  const localGuids = new Set();
  for (const s of servers.slice(0, 200)) for (const m of s.mods) localGuids.add(m.modId.toUpperCase());
  const favorites = new Set(servers.filter((_, i) => i % 37 === 0).map((s) => s.id));
  const pings = new Map(servers.filter((_, i) => i % 4 !== 0).map((s, i) => [s.id, (i * 13) % 300]));
  const pingOf = (id) => pings.get(id);
  const cases = [
    ['players desc, no filter', {}, 'players', 'desc'],
    ['name asc (locale compare)', {}, 'name', 'asc'],
    ['ping asc, hide empty', { hideEmpty: true }, 'ping', 'asc'],
    ['map asc, Everon, modded', { mapFilter: 'everon', modFilter: 'modded' }, 'map', 'asc'],
    ['mods desc, mine, PC only', { modFilter: 'mine', platformFilter: 'pc' }, 'mods', 'desc'],
    ['players desc, three chips', { hideEmpty: true, hideFull: true, hidePassworded: true }, 'players', 'desc'],
    // The locale order is kept per loaded list: the first derivation after a load pays for it,
    // once per load rather than per keystroke, so it is reported apart from the keystrokes.
    ['name asc, first after a load', {}, 'name', 'asc', true]
  ];
  const all = [];
  const out = [];
  let sink = 0;
  for (const [name, memory, sortCol, sortDir, freshList] of cases) {
    const input = { memory: { ...defaults, ...memory }, favorites, localGuids, sortCol, sortDir, pingOf };
    for (let w = 0; w < 10; w++) sink += rules.deriveRows(servers, input).rows.length; // warm up
    const times = [];
    for (let r = 0; r < rounds; r++) {
      const list = freshList ? servers.slice() : servers;
      const t0 = performance.now();
      sink += rules.deriveRows(list, input).rows.length;
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    if (!freshList) all.push(...times);
    out.push({ name, perLoad: Boolean(freshList), medianMs: quantile(times, 0.5), p95Ms: quantile(times, 0.95) });
  }
  all.sort((a, b) => a - b);
  return { servers: servers.length, rounds, cases: out, allMedianMs: quantile(all, 0.5), allP95Ms: quantile(all, 0.95), sink };
}

/** The result as text lines. */
export function formatResult(r) {
  const f = (ms) => ms.toFixed(3).padStart(8);
  const lines = [`servers: ${r.servers}, ${r.rounds} keystrokes per case (median / p95 ms)`];
  for (const c of r.cases) if (!c.perLoad) lines.push(`  ${c.name.padEnd(36)} ${f(c.medianMs)} ${f(c.p95Ms)}`);
  lines.push(`  ${'all keystrokes'.padEnd(36)} ${f(r.allMedianMs)} ${f(r.allP95Ms)}   (target: under 16 ms)`);
  for (const c of r.cases) if (c.perLoad) lines.push(`  ${c.name.padEnd(36)} ${f(c.medianMs)} ${f(c.p95Ms)}   (once per load)`);
  return lines.join('\n');
}
