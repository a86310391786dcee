#!/usr/bin/env node
// Servers screen in the real window: the time from a key press to the first frame that shows
// its change, for keys that re-derive the rows of 3,000 servers (a drop-down filter stepped with
// the arrow keys, each quick-filter chip toggled with Space, each column head sorted with Enter).
// The search box is not among them: what it finds is the directory's answer, asked for once
// typing pauses. The launcher runs under a private Xvfb with a loopback directory of 3,000
// servers on 127.0.0.0/8 (so that every ping answers and the list is quiet while measuring);
// keys are sent with xdotool; the launcher's own input trace (TW_TRACE_INPUT) gives the times.
// Prints median and p95 per key.
//
//   node bench/ui/servers-window.mjs [path/to/twlauncher] [--presses N]
//
// Needs what scripts/setup installs (Xvfb, xdotool) and a built launcher (default build/twlauncher).

import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDirectory } from './loopback-directory.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const positional = process.argv.slice(2).filter((a, i, all) => !a.startsWith('--') && !all[i - 1]?.startsWith('--'));
const exe = resolve(positional[0] ?? join(repo, 'build/twlauncher'));
const presses = Number(process.argv[process.argv.indexOf('--presses') + 1] || 0) || 40;
const COUNT = 3000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const directory = await startDirectory(COUNT);
const base = directory.base;

const root = mkdtempSync(join(tmpdir(), 'tw-bench-window-'));
const home = join(root, 'home');
for (const d of ['.config', 'run']) mkdirSync(join(home, d), { recursive: true, mode: 0o700 });
const children = [];
function finish(code) {
  for (const c of children.reverse()) {
    try {
      process.kill(-c.pid, 'SIGKILL');
    } catch {
      c.kill('SIGKILL');
    }
  }
  directory.close();
  rmSync(root, { recursive: true, force: true });
  process.exit(code);
}
process.on('SIGINT', () => finish(130));

const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
  stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  detached: true
});
children.push(xvfb);
const display = ':' + (await new Promise((r) => xvfb.stdio[3].once('data', (d) => r(String(d).trim()))));
const x = (...args) => spawnSync(args[0], args.slice(1), { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });

const logFile = join(root, 'launcher.log');
const launcher = spawn(exe, [], {
  env: {
    PATH: process.env.PATH, HOME: home, XDG_CONFIG_HOME: join(home, '.config'), XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'), XDG_RUNTIME_DIR: join(home, 'run'), DISPLAY: display, NO_AT_BRIDGE: '1',
    GSETTINGS_BACKEND: 'memory', TW_BATTLEMETRICS_URL: base, TW_DIRECTORY_LIMITS: '1000/100000', TW_TRACE_PAGE_TEXT: '1', TW_TRACE_INPUT: '1',
    // JSC_useJIT=1 measures the same with the script JIT the window leaves off.
    ...(process.env.JSC_useJIT ? { JSC_useJIT: process.env.JSC_useJIT } : {})
  },
  stdio: ['ignore', openSync(logFile, 'a'), openSync(logFile, 'a')],
  detached: true
});
children.push(launcher);
const log = () => readFileSync(logFile, 'utf8');
// The last complete trace line of a kind: a line still being written has no newline yet.
const last = (what) => {
  const text = log();
  const complete = text.slice(0, text.lastIndexOf('\n') + 1);
  const at = complete.lastIndexOf(`twlauncher-trace: ${what} `);
  if (at < 0) return '';
  const start = at + what.length + 19;
  return JSON.parse(complete.slice(start, complete.indexOf('\n', start)));
};
async function until(test, what, ms = 60_000) {
  const end = Date.now() + ms;
  while (!test()) {
    if (Date.now() > end) {
      console.error(`servers-window: ${what} never happened\n${log().slice(-2000)}`);
      finish(1);
    }
    await sleep(50);
  }
}
async function tabTo(prefix) {
  for (let i = 0; i < 150; i++) {
    const before = log().split('page-focus ').length;
    x('xdotool', 'key', 'Tab');
    await until(() => log().split('page-focus ').length > before, 'a focus change', 10_000);
    if (last('page-focus').startsWith(prefix)) return;
  }
  console.error(`servers-window: Tab never reached ${prefix}`);
  finish(1);
}

await until(() => log().includes('page-text'), 'the first page text');
const id = x('xdotool', 'search', '--onlyvisible', '--name', '^TWLauncher$').stdout.split('\n')[0];
x('xdotool', 'windowfocus', '--sync', id);
await tabTo('a Servers');
x('xdotool', 'key', 'Return');
await until(() => / 3000 servers/i.test(last('page-text')), 'the load of 3000 servers');
// Let the pings of the shown rows come back before measuring.
await sleep(8000);

// Presses the keys in turn, `presses` times in all, with the focus on the element named `prefix`.
async function measure(prefix, keys, label) {
  await tabTo(prefix);
  const from = log().length;
  for (let i = 0; i < presses; i++) {
    x('xdotool', 'key', keys[i % keys.length]);
    await sleep(250);
  }
  await sleep(500);
  const times = [...log().slice(from).matchAll(/input-to-frame (\S+) ([\d.]+)/g)]
    .filter((m) => m[1] !== 'Tab')
    .map((m) => Number(m[2]))
    .sort((a, b) => a - b);
  const q = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))];
  console.log(`  ${label.padEnd(34)} ${String(times.length).padStart(4)} ${q(0.5)?.toFixed(1).padStart(8)} ${q(0.95)?.toFixed(1).padStart(8)}`);
  return times;
}

console.log(`Servers screen in the real window: key to first frame with the change (ms), ${COUNT} servers`);
console.log(`  ${'key'.padEnd(34)} ${'n'.padStart(4)} ${'median'.padStart(8)} ${'p95'.padStart(8)}`);
const all = [
  ...(await measure('select Filter by map', ['Down', 'Up'], 'Down and Up on the map filter')),
  ...(await measure('button Hide empty', ['space'], 'Space on "Hide empty" (chip)')),
  ...(await measure('button Hide full', ['space'], 'Space on "Hide full" (chip)')),
  ...(await measure('button Hide passworded', ['space'], 'Space on "Hide passworded" (chip)')),
  ...(await measure('button Server', ['Return'], 'Enter on "Server" (sort by name)')),
  ...(await measure('button Map', ['Return'], 'Enter on "Map" (sort)')),
  ...(await measure('button Players', ['Return'], 'Enter on "Players" (sort)')),
  ...(await measure('button Mods', ['Return'], 'Enter on "Mods" (sort)')),
  ...(await measure('button Ping', ['Return'], 'Enter on "Ping" (sort)'))
].sort((a, b) => a - b);
const q = (p) => all[Math.min(all.length - 1, Math.floor(p * all.length))];
console.log(`  ${'all'.padEnd(34)} ${String(all.length).padStart(4)} ${q(0.5)?.toFixed(1).padStart(8)} ${q(0.95)?.toFixed(1).padStart(8)}   (target: under 50 ms)`);
finish(0);
