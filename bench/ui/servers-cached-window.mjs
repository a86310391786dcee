#!/usr/bin/env node
// The kept server list in the real window: how long after the page's start, and after the Servers
// screen starts, the rows of the last full load are drawn, while the directory holds back its
// first page (so the rows can only come from the kept list). A first run loads 3,000 servers and
// keeps them; each later run is a fresh launcher process. For the page's start the window opens
// straight onto Servers (TW_TRACE_START_SCREEN), as a player's first look at the list; for the
// screen's start it opens on Home and the Servers link is pressed. The page marks its milestones
// ("servers-start", "servers-cached-rows", in ms since the page's start) and the launcher reports
// them. Prints each run and both medians (target: under 300 ms).
//
//   node bench/ui/servers-cached-window.mjs [path/to/twlauncher] [--runs N]
//
// Needs what scripts/setup installs (Xvfb, xdotool) and a built launcher (default build/twlauncher).

import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDirectory } from './loopback-directory.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const positional = process.argv.slice(2).filter((a, i, all) => !a.startsWith('--') && !all[i - 1]?.startsWith('--'));
const exe = resolve(positional[0] ?? join(repo, 'build/twlauncher'));
const runs = Number(process.argv[process.argv.indexOf('--runs') + 1] || 0) || 5;
const COUNT = 3000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const directory = await startDirectory(COUNT);
const base = directory.base;

const root = mkdtempSync(join(tmpdir(), 'tw-bench-cached-'));
const home = join(root, 'home');
for (const d of ['.config', 'run']) mkdirSync(join(home, d), { recursive: true, mode: 0o700 });
const cacheFile = join(home, '.cache/twlauncher/servers.json');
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

/** One launcher process up to its Servers screen (opened straight onto it when `direct`);
 * `until` waits for a trace line. */
async function launch(n, direct = false) {
  const logFile = join(root, `launcher-${n}.log`);
  writeFileSync(logFile, '');
  const launcher = spawn(exe, [], {
    env: {
      PATH: process.env.PATH, HOME: home, XDG_CONFIG_HOME: join(home, '.config'), XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'), XDG_RUNTIME_DIR: join(home, 'run'), DISPLAY: display, NO_AT_BRIDGE: '1',
      GSETTINGS_BACKEND: 'memory', TW_BATTLEMETRICS_URL: base, TW_DIRECTORY_LIMITS: '1000/100000', TW_TRACE_PAGE_TEXT: '1', TW_TRACE_INPUT: '1',
      ...(direct ? { TW_TRACE_START_SCREEN: 'servers' } : {})
    },
    stdio: ['ignore', openSync(logFile, 'a'), openSync(logFile, 'a')],
    detached: true
  });
  children.push(launcher);
  const log = () => readFileSync(logFile, 'utf8');
  const until = async (test, what, ms = 60_000) => {
    const end = Date.now() + ms;
    while (!test(log())) {
      if (Date.now() > end) {
        console.error(`servers-cached-window: ${what} never happened\n${log().slice(-2000)}`);
        finish(1);
      }
      await sleep(25);
    }
  };
  const stop = () => {
    try {
      process.kill(-launcher.pid, 'SIGKILL');
    } catch {
      launcher.kill('SIGKILL');
    }
    children.splice(children.indexOf(launcher), 1);
  };
  if (direct) return { log, until, stop };
  await until((l) => l.includes('page-text'), 'the first page text');
  const id = x('xdotool', 'search', '--onlyvisible', '--name', '^TWLauncher$').stdout.split('\n')[0];
  x('xdotool', 'windowfocus', '--sync', id);
  for (let i = 0; i < 150 && !/page-focus "a Servers/.test(log()); i++) {
    const before = log().split('page-focus ').length;
    x('xdotool', 'key', 'Tab');
    await until((l) => l.split('page-focus ').length > before, 'a focus change', 10_000);
    if (/page-focus "a Servers[^\n]*\n$/.test(log())) break;
  }
  x('xdotool', 'key', 'Return');
  return { log, until, stop };
}

const mark = (log, name) => {
  const m = new RegExp(`twlauncher-trace: page-mark ${name} ([\\d.]+)`).exec(log);
  return m ? Number(m[1]) : null;
};

// The first run: a full load, kept on disk.
const first = await launch(0);
await first.until(() => existsSync(cacheFile) && readFileSync(cacheFile, 'utf8').endsWith(']}'), 'the kept list', 90_000);
first.stop();

directory.firstPageDelay = 5000;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

/** One run: the kept rows' mark, the screen's start and the list's read, in ms since the page's start. */
async function measure(n, direct) {
  const run = await launch(n, direct);
  await run.until((l) => mark(l, 'servers-cached-rows') !== null, 'the kept rows', 20_000);
  const log = run.log();
  const fresh = / 3000 servers · /i.test(log);
  run.stop();
  if (fresh) {
    console.error('servers-cached-window: the fresh list came first; the measurement would not be of the kept list');
    finish(1);
  }
  return { rows: mark(log, 'servers-cached-rows'), start: mark(log, 'servers-start'), read: mark(log, 'servers-cache-read') };
}

console.log(`Servers screen in the real window: the page's start to the kept list's rows drawn (ms), ${COUNT} servers kept, window opened on Servers`);
const fromPage = [];
for (let n = 1; n <= runs; n++) {
  const { rows, start, read } = await measure(n, true);
  fromPage.push(rows);
  console.log(`  run ${n}: ${rows.toFixed(1)} (screen started at ${start.toFixed(1)}, list read at ${read.toFixed(1)})`);
}
console.log(`  page median ${median(fromPage).toFixed(1)}   (target: under 300 ms)`);

console.log(`Servers screen in the real window: the screen's start to the kept list's rows drawn (ms), opened from Home`);
const fromScreen = [];
for (let n = 1; n <= runs; n++) {
  const { rows, start, read } = await measure(runs + n, false);
  fromScreen.push(rows - start);
  console.log(`  run ${n}: ${(rows - start).toFixed(1)} (list read after ${(read - start).toFixed(1)})`);
}
console.log(`  median ${median(fromScreen).toFixed(1)}   (target: under 300 ms)`);
finish(0);
