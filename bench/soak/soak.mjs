#!/usr/bin/env node
// Soak of the real window (not a test): the Servers screen left open for DURATION minutes on
// 3,000 servers from a loopback directory, with a few hundred watched servers that answer A2S on
// loopback and one server selected, as a player would leave it. The screen's own timers do the
// work (in a window without the benchmark traces): the full reload of the list every two minutes (the directory gives other player counts on
// each), which asks every watched server for its figures, and the selected server's A2S query
// every ten seconds. Each minute it samples the launcher and each of its WebKit processes:
//   - private memory: Anonymous + Swap of /proc/<pid>/smaps_rollup. Anonymous pages are the
//     process's own heaps, stacks and JavaScript heap (these processes are started by exec, so
//     no anonymous page is shared with another); file pages and shared memory are left out, so
//     other WebKit processes on the machine do not move the figure as they move PSS. One read of
//     the kernel's rollup, not a walk of every mapping's text. Swap is added so that pages pushed
//     out do not pass for pages freed;
//   - open file descriptors (the entries of /proc/<pid>/fd) and threads (Threads: in status).
// Prints a row per minute, then per process its growth per hour over the last half: the
// least-squares slope of the samples taken from the middle of the run on (a slope, not the last
// minus the first, so one noisy sample moves it little), with a level of its own for each place
// of the reload cycle where samples fall (see trend.mjs); how far memory moved over the last
// quarter; and the change of descriptors and threads over the last half (the last sample against
// the first at the same place of the cycle).
//
//   DURATION=30 node bench/soak/soak.mjs [path/to/twlauncher]      (bench/soak/run starts it)
//   SAMPLE_SECONDS=60 WATCHED=400 by default; DURATION at least 2. MALLOC_* and GLIBC_TUNABLES
//   are passed on to the launcher.
//
// Only loopback addresses; every process started here is stopped at the end, on an error or on
// SIGINT/SIGTERM.

import { createSocket } from 'node:dgram';
import { createServer } from 'node:http';
import { spawn } from 'node:child_process';
import { openSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDirectory } from '../ui/loopback-directory.mjs';
import { makeServers } from '../ui/servers-filter-core.mjs';
import { BenchWindow, sleep } from '../ui/window-driver.mjs';
import { growthPerHour, lastHalf, lastQuarter, samePhaseEnds, samePhaseRange } from './trend.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const exe = resolve(process.argv[2] ?? join(repo, 'build/twlauncher'));
const wholeNumber = (name, fallback, least) => {
  const v = Number(process.env[name] ?? fallback);
  if (!Number.isInteger(v) || v < least) {
    console.error(`soak: ${name} must be a whole number, at least ${least}`);
    process.exit(2);
  }
  return v;
};
const minutes = wholeNumber('DURATION', 30, 2);
const every = wholeNumber('SAMPLE_SECONDS', 60, 5);
const watchedCount = wholeNumber('WATCHED', 400, 1);
const COUNT = 3000;
const MiB = 1024;

const servers = makeServers(COUNT);
const address = (i) => `127.${(i >> 8) & 255}.${i & 255}.1`; // as the loopback directory gives them
// Watched servers spread over the whole list, so that each reload finds them on many pages.
const step = Math.max(1, Math.floor(COUNT / watchedCount));
const watched = Array.from({ length: Math.min(watchedCount, COUNT) }, (_, k) => k * step);

let tracked = []; // the launcher and its WebKit processes, once known
const read = (path) => {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null;
  }
};
// A process killed but not yet reaped by its parent is a zombie: gone for this purpose.
const alive = (pid) => {
  const stat = read(`/proc/${pid}/stat`);
  return stat !== null && stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
};

// --- the fakes ------------------------------------------------------------------------------

// One query port for all answering servers, free on the first of them, so that two soaks can
// run side by side.
let queryPort = 0;
let directory = null;
let w = null;
const workshop = createServer((_, res) => res.writeHead(404).end()); // pre-flight ends at once
await new Promise((r) => workshop.listen(0, '127.0.0.1', r));

// A2S on each answering server's own address: a challenge first, then the info reply with the
// challenge's bytes back, as game servers do. The player count moves with the queries.
const a2s = { challenges: 0, infos: 0, byServer: new Map() };
const sockets = [];
function encodeInfo(s, i, asked) {
  const parts = [];
  const str = (t) => parts.push(Buffer.from(t + '\0', 'utf8'));
  const bytes = (...b) => parts.push(Buffer.from(b));
  bytes(0xff, 0xff, 0xff, 0xff, 0x49, 17);
  str(s.name);
  str(s.scenarioName ?? '');
  str('arma reforger');
  str(s.scenarioName ?? 'Conflict');
  bytes(0, 0); // app id
  bytes((s.players + asked) % (s.maxPlayers + 1), s.maxPlayers, 0, 0x64, 0x6c, s.password ? 1 : 0, 0);
  str(s.version);
  bytes(0x80, s.port & 255, s.port >> 8); // extra data: the game port
  return Buffer.concat(parts);
}
async function answerA2s(i) {
  if (a2s.byServer.has(i)) return;
  a2s.byServer.set(i, 0);
  const challenge = Buffer.from([i & 255, (i >> 8) & 255, 0x5a, 0xa5]);
  const socket = createSocket('udp4');
  socket.on('message', (msg, from) => {
    if (msg.length < 25 || msg.readUInt32LE(0) !== 0xffffffff || msg[4] !== 0x54) return;
    if (msg.length >= 29 && msg.subarray(25, 29).equals(challenge)) {
      const asked = a2s.byServer.get(i) + 1;
      a2s.byServer.set(i, asked);
      a2s.infos++;
      socket.send(encodeInfo(servers[i], i, asked), from.port, from.address);
    } else {
      a2s.challenges++;
      socket.send(Buffer.concat([Buffer.from([0xff, 0xff, 0xff, 0xff, 0x41]), challenge]), from.port, from.address);
    }
  });
  await new Promise((ok, no) => {
    socket.once('error', no);
    socket.bind(queryPort, address(i), () => {
      socket.off('error', no);
      ok();
    });
  }).catch((e) => fail(`no A2S responder on ${address(i)}:${queryPort}: ${e.message}`));
  socket.on('error', (e) => fail(`the A2S responder of ${address(i)} failed: ${e.message}`));
  if (queryPort === 0) queryPort = socket.address().port;
  sockets.push(socket);
}
await answerA2s(watched[0]);
await Promise.all(watched.slice(1).map(answerA2s));
directory = await startDirectory(COUNT, { churn: true, queryPort });

// --- the window -----------------------------------------------------------------------------

w = new BenchWindow({
  exe,
  name: 'soak',
  files: {
    '.config/TWLauncher/config.json': JSON.stringify({ favorites: watched.map((i) => servers[i].id) }) + '\n'
  },
  env: {
    TW_BATTLEMETRICS_URL: directory.base,
    TW_WORKSHOP_URL: `http://127.0.0.1:${workshop.address().port}`,
    TW_TRACE_START_SCREEN: 'servers',
    // The allocator's settings reach the launcher, to tell a leak from memory the allocator keeps.
    ...Object.fromEntries(Object.entries(process.env).filter(([k]) => k.startsWith('MALLOC_') || k === 'GLIBC_TUNABLES'))
  }
});

function stopAll() {
  w?.close();
  directory?.close();
  workshop.close();
  for (const s of sockets) s.close();
  // The web processes end with their launcher; any that outlives it is ended here by its id.
  const end = Date.now() + 5000;
  let left = tracked.filter((p) => alive(p.pid));
  while (left.length && Date.now() < end) {
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
    left = left.filter((p) => alive(p.pid));
  }
  for (const p of left) {
    console.error(`soak: ${p.name} (pid ${p.pid}) outlived the launcher; ended`);
    try {
      process.kill(p.pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
}
function fail(what) {
  const log = (read(w?.logFile) ?? '').split('\n').filter((l) => !l.startsWith('twlauncher-trace: page-text ')).slice(-30);
  console.error(`soak: ${what}\n${log.join('\n')}`);
  finish(1);
}
w.fail = fail; // the driver's own waits end the same way
function finish(code) {
  stopAll();
  process.exit(code);
}
process.on('SIGINT', () => finish(130));
process.on('SIGTERM', () => finish(143));
// However the run goes, it ends: the duration plus ample time for the start.
setTimeout(() => fail('the run overran its time'), (minutes * 60 + 300) * 1000 + every * 1000).unref();

// --- /proc ----------------------------------------------------------------------------------

/** The launcher and its WebKit processes (short-lived children such as `ping` are left out). */
function family(launcher) {
  const out = [{ pid: launcher, name: 'launcher' }];
  const all = [launcher];
  for (let k = 0; k < all.length; k++) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${all[k]}/task`);
    } catch {
      continue;
    }
    for (const t of tasks) {
      for (const c of (read(`/proc/${all[k]}/task/${t}/children`) ?? '').split(' ').filter(Boolean).map(Number)) {
        all.push(c);
        const comm = (read(`/proc/${c}/comm`) ?? '').trim();
        if (comm.startsWith('WebKitWebProces')) out.push({ pid: c, name: 'web process' });
        else if (comm.startsWith('WebKitNetworkPr')) out.push({ pid: c, name: 'network process' });
        else if (comm.startsWith('WebKit')) out.push({ pid: c, name: comm });
      }
    }
  }
  // Two of a kind are told apart by their order.
  for (const p of out) {
    const same = out.filter((q) => q.name === p.name);
    if (same.length > 1) p.name = `${p.name} ${same.indexOf(p) + 1}`;
  }
  return out;
}

/** Private memory (KiB), open descriptors and threads of one process; null once it is gone. */
function sample(pid) {
  const rollup = read(`/proc/${pid}/smaps_rollup`);
  const status = read(`/proc/${pid}/status`);
  let fds = null;
  try {
    fds = readdirSync(`/proc/${pid}/fd`).length;
  } catch {
    // gone
  }
  if (rollup === null || status === null || fds === null) return null;
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? NaN);
  return { anonKiB: field(rollup, 'Anonymous') + field(rollup, 'Swap'), fds, threads: field(status, 'Threads') };
}

// --- the run --------------------------------------------------------------------------------

// The player's picking is done in a traced window: the traces say where the keyboard is and when
// the list is in. The soak itself runs in a second start of the launcher without them (they
// report the page's text each time it settles, once a second here, which a player's window does
// not do); the selection comes back with the screen's memory.
await w.start();
await w.waitForText(new RegExp(` ${COUNT} servers`, 'i'), 120_000);

// Select the first row, as a player picking a server; its address answers A2S too, so the
// screen's ten-second query of the selected server is answered.
await w.tabTo(/^tr /);
const row = w.last('page-focus');
const chosen = Number(/#(\d+)/.exec(row)?.[1] ?? NaN);
if (!Number.isInteger(chosen)) fail(`the first row is not one of the directory's servers: ${row}`);
await answerA2s(chosen);
w.key('Return');
const selectedAsked = () => a2s.byServer.get(chosen) ?? 0;
let before = selectedAsked();
await w.until(() => selectedAsked() > before, 'an A2S query of the selected server', 60_000);

// A closed window keeps its screen's memory. (Left among the children until it is gone, so that
// a window that does not close is ended with the rest.)
const traced = w.children[w.children.length - 1];
process.kill(traced.pid, 'SIGTERM');
await w.until(() => traced.exitCode !== null || traced.signalCode !== null, 'the traced window closing', 20_000);
w.children.pop();

const quiet = { ...w.env };
for (const k of ['TW_TRACE_STARTUP', 'TW_TRACE_PAGE_TEXT', 'TW_TRACE_INPUT']) delete quiet[k];
w.logFile = join(w.root, 'soak.log');
const out = openSync(w.logFile, 'a');
const soaked = spawn(exe, [], { env: quiet, stdio: ['ignore', out, out], detached: true });
w.children.push(soaked);
const launcher = soaked.pid;
const loadsBefore = directory.loads;
before = selectedAsked();
const watchedBefore = new Map(watched.map((i) => [i, a2s.byServer.get(i)]));
await w.until(() => directory.loads > loadsBefore, 'the soaked window loading the list', 120_000);
await w.until(() => selectedAsked() > before, 'an A2S query of the selected server in the soaked window (the selection was not kept)', 60_000);
// The first full round over the watched servers, so that the first sample is of a settled screen.
await w.until(
  () => watched.every((i) => a2s.byServer.get(i) > watchedBefore.get(i)),
  'an A2S query of every watched server in the soaked window',
  120_000
);

tracked = family(launcher);
if (!tracked.some((p) => p.name.startsWith('web process'))) fail('no WebKit web process below the launcher');
const series = tracked.map(() => []);
const counters = [];
// The screen reloads the list every two minutes from its first load on. The samples are timed
// from a quarter of that after a reload, so that at one a minute they fall 30 s after each reload
// and 30 s before the next, never on one: a reload's transient garbage would otherwise sit on
// every other sample.
const RELOAD_MS = 120_000;
const phase = RELOAD_MS / 4;
const started = directory.lastLoadAt + phase + Math.max(0, Math.ceil((Date.now() - directory.lastLoadAt - phase) / RELOAD_MS)) * RELOAD_MS;
const mib = (kib) => (kib / MiB).toFixed(1);

console.log(
  `soak: the Servers screen of the real window for ${minutes} min, ${COUNT} servers from a loopback directory ` +
    `(reloaded by the screen every 2 min), ${watched.length} watched servers answering A2S on loopback, ` +
    `"${servers[chosen].name}" selected (asked every 10 s); a sample every ${every} s`
);
console.log(`soak: private memory = Anonymous + Swap of smaps_rollup (MiB); fds = open descriptors; thr = threads`);
const head = ['   min', ...tracked.map((p) => `${p.name} (${p.pid})`.padStart(28)), '      total', ' loads', '  a2s', ' since reload'];
console.log(head.join(' '));
console.log(['      ', ...tracked.map(() => `${'MiB'.padStart(10)} ${'fds'.padStart(8)} ${'thr'.padStart(8)}`), '        MiB'].join(' '));

const samples = minutes * 60 / every;
for (let n = 0; n <= samples; n++) {
  const due = started + n * every * 1000;
  while (Date.now() < due) await sleep(Math.min(1000, due - Date.now()));
  const now = tracked.map((p) => sample(p.pid));
  const gone = tracked.filter((_, k) => now[k] === null);
  if (gone.length) fail(`${gone.map((p) => `${p.name} (pid ${p.pid})`).join(', ')} ended during the soak`);
  // Where in the reload cycle the sample was due (ms after a reload): the same for every cycle.
  const phaseMs = (phase + n * every * 1000) % RELOAD_MS;
  now.forEach((s, k) => series[k].push({ t: (Date.now() - started) / 60_000, phase: phaseMs, ...s }));
  counters.push({ loads: directory.loads, a2s: a2s.infos, selected: selectedAsked() });
  const total = now.reduce((sum, s) => sum + s.anonKiB, 0);
  console.log(
    [
      ((Date.now() - started) / 60_000).toFixed(1).padStart(6),
      ...now.map((s) => `${mib(s.anonKiB).padStart(10)} ${String(s.fds).padStart(8)} ${String(s.threads).padStart(8)}`),
      mib(total).padStart(11),
      String(directory.loads).padStart(6),
      String(a2s.infos).padStart(5),
      `${((Date.now() - directory.lastLoadAt) / 1000).toFixed(0)} s`.padStart(13)
    ].join(' ')
  );
}

// Every process is still the one the soak began with: a replaced web process would be a crash.
const after = family(launcher);
for (const p of tracked) if (!after.some((q) => q.pid === p.pid)) fail(`${p.name} (pid ${p.pid}) was replaced during the soak`);

const signed = (v, digits = 1) => (v >= 0 ? '+' : '') + v.toFixed(digits);

const reloads = counters[counters.length - 1].loads - counters[0].loads;
const answered = counters[counters.length - 1].a2s - counters[0].a2s;
const selectedAnswers = counters[counters.length - 1].selected - counters[0].selected;
console.log(
  `soak: during the samples the screen reloaded the list ${reloads} times and got ${answered} A2S answers, ` +
    `${selectedAnswers} of them from the selected server`
);
// A soak of a screen whose timers stopped would measure an idle page. (Half the reloads due: a
// busy machine delays timers.)
const reloadsDue = Math.max(1, Math.floor((minutes * 60_000) / RELOAD_MS / 2));
if (reloads < reloadsDue || selectedAnswers < 1) fail('the screen stopped reloading or asking');
console.log(`soak: load average at the end ${read('/proc/loadavg').split(' ').slice(0, 3).join(' ')} (on ${readdirSync('/sys/devices/system/cpu').filter((d) => /^cpu\d+$/.test(d)).length} cores)`);

// The sum over the processes, sample by sample.
const totals = series[0].map((p, j) => ({
  t: p.t,
  phase: p.phase,
  anonKiB: series.reduce((a, s) => a + s[j].anonKiB, 0),
  fds: series.reduce((a, s) => a + s[j].fds, 0),
  threads: series.reduce((a, s) => a + s[j].threads, 0)
}));
const summary = [];
for (const [name, points] of [...tracked.map((p, k) => [p.name, series[k]]), ['total', totals]]) {
  const half = lastHalf(points);
  const { perHour, plain } = growthPerHour(half, (p) => p.anonKiB / MiB);
  const { first, last } = samePhaseEnds(half);
  const moved = samePhaseRange(lastQuarter(points), (p) => p.anonKiB);
  summary.push({ name, perHour, fdDelta: last.fds - first.fds, threadDelta: last.threads - first.threads });
  console.log(
    `soak: ${name}: private memory ${mib(half[0].anonKiB)} → ${mib(half[half.length - 1].anonKiB)} MiB over the last half ` +
      `(${half.length} samples), growth ${signed(perHour)} MiB/h ` +
      (plain ? '(plain least squares: no reload phase has two samples)' : '(least squares, a level per reload phase)') +
      `, moved ${mib(moved.range)} MiB over the last quarter${moved.plain ? ' (all its samples)' : ' (at the last sample\'s phase)'}; from minute ${first.t.toFixed(0)} to ${last.t.toFixed(0)}: ` +
      `fds ${first.fds} → ${last.fds}, threads ${first.threads} → ${last.threads}`
  );
}
const of = (name) => summary.find((s) => s.name === name);
const total = of('total');
const others = summary.filter((s) => s.name !== 'launcher' && s.name !== 'total');
console.log(
  `soak: growth per hour over the last half: launcher ${signed(of('launcher').perHour)} MiB/h, ` +
    others.map((s) => `${s.name} ${signed(s.perHour)} MiB/h`).join(', ') +
    `, total ${signed(total.perHour)} MiB/h, fds Δ ${signed(total.fdDelta, 0)}, threads Δ ${signed(total.threadDelta, 0)}`
);
finish(0);
