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

import { startDirectory } from './loopback-directory.mjs';
import { BenchWindow, launcherPath, numberOption, sleep } from './window-driver.mjs';

const presses = numberOption('presses', 40);
const COUNT = 3000;

const directory = await startDirectory(COUNT);
const w = new BenchWindow({ exe: launcherPath(), name: 'servers-window', env: { TW_BATTLEMETRICS_URL: directory.base } });
const finish = (code) => {
  w.close();
  directory.close();
  process.exit(code);
};
process.on('SIGINT', () => finish(130));

// The element named `prefix` ("<tag> <name>") as the focus's target.
const named = (prefix) => new RegExp(`^${prefix}`);

await w.start();
await w.tabTo(named('a Servers'));
w.key('Return');
await w.until(() => / 3000 servers/i.test(w.last('page-text')), 'the load of 3000 servers');
// Let the pings of the shown rows come back before measuring.
await sleep(8000);

// Presses the keys in turn, `presses` times in all, with the focus on the element named `prefix`.
async function measure(prefix, keys, label) {
  await w.tabTo(named(prefix));
  const from = w.log().length;
  for (let i = 0; i < presses; i++) {
    w.key(keys[i % keys.length]);
    await sleep(250);
  }
  await sleep(500);
  const times = [...w.log().slice(from).matchAll(/input-to-frame (\S+) ([\d.]+)/g)]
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
