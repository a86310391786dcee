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

import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startDirectory } from './loopback-directory.mjs';
import { BenchWindow, launcherPath, numberOption } from './window-driver.mjs';

const runs = numberOption('runs', 5);
const COUNT = 3000;

const directory = await startDirectory(COUNT);
// One fixture home for every run: the first leaves the kept list there for the others.
const w = new BenchWindow({ exe: launcherPath(), name: 'servers-cached-window', env: { TW_BATTLEMETRICS_URL: directory.base } });
const cacheFile = join(w.home, '.cache/twlauncher/servers.json');
const finish = (code) => {
  w.close();
  directory.close();
  process.exit(code);
};
process.on('SIGINT', () => finish(130));

/** One launcher process up to its Servers screen (opened straight onto it when `direct`). */
async function launch(direct = false) {
  if (direct) return w.start({ env: { TW_TRACE_START_SCREEN: 'servers' }, ready: false });
  await w.start();
  await w.tabTo(/^a Servers/);
  w.key('Return');
}

const mark = (log, name) => {
  const m = new RegExp(`twlauncher-trace: page-mark ${name} ([\\d.]+)`).exec(log);
  return m ? Number(m[1]) : null;
};

// The first run: a full load, kept on disk.
await launch();
await w.until(() => existsSync(cacheFile) && readFileSync(cacheFile, 'utf8').endsWith(']}'), 'the kept list', 90_000);
w.stop();

directory.firstPageDelay = 5000;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

/** One run: the kept rows' mark, the screen's start and the list's read, in ms since the page's start. */
async function measure(direct) {
  await launch(direct);
  await w.until(() => mark(w.log(), 'servers-cached-rows') !== null, 'the kept rows', 20_000);
  const log = w.log();
  if (/ 3000 servers · /i.test(log)) w.fail('the fresh list came first; the measurement would not be of the kept list');
  w.stop();
  return { rows: mark(log, 'servers-cached-rows'), start: mark(log, 'servers-start'), read: mark(log, 'servers-cache-read') };
}

console.log(`Servers screen in the real window: the page's start to the kept list's rows drawn (ms), ${COUNT} servers kept, window opened on Servers`);
const fromPage = [];
for (let n = 1; n <= runs; n++) {
  const { rows, start, read } = await measure(true);
  fromPage.push(rows);
  console.log(`  run ${n}: ${rows.toFixed(1)} (screen started at ${start.toFixed(1)}, list read at ${read.toFixed(1)})`);
}
console.log(`  page median ${median(fromPage).toFixed(1)}   (target: under 300 ms)`);

console.log(`Servers screen in the real window: the screen's start to the kept list's rows drawn (ms), opened from Home`);
const fromScreen = [];
for (let n = 1; n <= runs; n++) {
  const { rows, start, read } = await measure(false);
  fromScreen.push(rows - start);
  console.log(`  run ${n}: ${(rows - start).toFixed(1)} (list read after ${(read - start).toFixed(1)})`);
}
console.log(`  median ${median(fromScreen).toFixed(1)}   (target: under 300 ms)`);
finish(0);
