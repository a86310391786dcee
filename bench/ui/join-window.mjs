#!/usr/bin/env node
// A join link's second start in the real window: while one launcher runs, `twlauncher <join link>`
// is started again (as the desktop does for a clicked link); the time from that process's start
// to the frame that first shows the join dialog in the running window (the dialog's own
// performance mark, whose wall clock the launcher's trace reports). The time for the second
// process to hand its link over and end is printed beside it. Prints median and p95 (target:
// under 300 ms).
//
//   node bench/ui/join-window.mjs [path/to/twlauncher] [--runs N]
//
// Needs what scripts/setup installs (Xvfb, xdotool) and a built launcher (default build/twlauncher).

import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { BenchWindow, quantiles, sleep } from './window-driver.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const positional = process.argv.slice(2).filter((a, i, all) => !a.startsWith('--') && !all[i - 1]?.startsWith('--'));
const exe = resolve(positional[0] ?? join(repo, 'build/twlauncher'));
const runs = Number(process.argv[process.argv.indexOf('--runs') + 1] || 0) || 30;
const LINK = 'reforger://join/203.0.113.5:2001';

// No directory and no Steam: Home asks nothing of the network, and the dialog needs neither.
const w = new BenchWindow({ exe, name: 'join-window', env: { TW_BATTLEMETRICS_URL: 'http://127.0.0.1:9' } });
const finish = (code) => {
  w.close();
  process.exit(code);
};
process.on('SIGINT', () => finish(130));

const shown = () => w.lines('page-mark').filter((l) => l.startsWith('join-dialog '));

await w.start();
const toDialog = [];
const handedOver = [];
const toMain = [];
for (let i = 0; i < runs; i++) {
  const before = shown().length;
  const started = Date.now() / 1000;
  const second = spawn(exe, [LINK], { env: w.env, stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  second.stderr.on('data', (d) => (err += d));
  const code = await new Promise((r) => second.once('close', (c) => r(c)));
  const ended = Date.now() / 1000;
  if (code !== 0) w.fail(`the second start ended with ${code}`);
  await w.until(() => shown().length > before, 'the join dialog', 10_000);
  toDialog.push((Number(shown()[before].split(' ')[2]) - started) * 1000);
  handedOver.push((ended - started) * 1000);
  const main = /twlauncher-trace: main ([\d.]+)/.exec(err);
  if (main) toMain.push((Number(main[1]) - started) * 1000);
  await w.waitForText(/Incoming join link/i);
  w.key('Escape');
  await w.until(() => !/Incoming join link/i.test(w.last('page-text')), 'the dialog closing', 10_000);
  await sleep(200);
}

const dialog = quantiles(toDialog);
const hand = quantiles(handedOver);
console.log(`A join link's second start in the real window, ${dialog.n} runs`);
console.log(`  median ${dialog.median.toFixed(1)} ms, p95 ${dialog.p95.toFixed(1)} ms, from the second process's start to the dialog's first frame   (target: under 300 ms)`);
console.log(`  median ${hand.median.toFixed(1)} ms, p95 ${hand.p95.toFixed(1)} ms, from its start to its end (the link handed over)`);
if (toMain.length) {
  const m = quantiles(toMain);
  console.log(`  median ${m.median.toFixed(1)} ms, p95 ${m.p95.toFixed(1)} ms, from its start to its main (loading the program and its libraries)`);
}
console.log(`  load average: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
finish(0);
