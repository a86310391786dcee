#!/usr/bin/env node
// The pad in the real window: the time from a D-pad press (the pad's state changing) to the end
// of the first frame drawn after the focus moved, on the Servers screen with 3,000 servers: Down
// and Up through the list's rows, and Left and Right across the filter bar (a move by position
// over every control on the screen). There is no pad to plug into these machines: the launcher's
// stand-in pad (TW_TRACE_PAD) is played from keypad keys held as a thumb holds a button, and it
// reports each press's time (TW_TRACE_INPUT). The page reads the pad once per frame, so the time
// includes the wait for the frame that first sees the press. Prints median and p95 (target: p95
// under 50 ms).
//
//   node bench/ui/pad-window.mjs [path/to/twlauncher] [--presses N]
//
// Needs what scripts/setup installs (Xvfb, xdotool) and a built launcher (default build/twlauncher).

import { startDirectory } from './loopback-directory.mjs';
import { BenchWindow, launcherPath, numberOption, quantiles, sleep } from './window-driver.mjs';

const presses = numberOption('presses', 40);
const COUNT = 3000;

const directory = await startDirectory(COUNT);
const w = new BenchWindow({ exe: launcherPath(), name: 'pad-window', env: { TW_BATTLEMETRICS_URL: directory.base, TW_TRACE_PAD: '1' } });
const finish = (code) => {
  w.close();
  directory.close();
  process.exit(code);
};
process.on('SIGINT', () => finish(130));

const padLines = () => w.lines('input-to-frame').filter((l) => l.startsWith('pad-'));

/** A press as a thumb makes it: the button held 80 ms, then let go; answers the focused element after it. */
async function press(key) {
  const before = w.lines('page-focus').length;
  w.x('xdotool', 'keydown', key);
  await sleep(80);
  w.x('xdotool', 'keyup', key);
  await w.until(() => w.lines('page-focus').length > before, `a focus change after the pad's ${key}`, 10_000);
  return w.last('page-focus');
}

// Presses the keys in turn, `presses` times in all, and reads the times of those presses.
async function measure(keys, label) {
  const from = padLines().length;
  for (let i = 0; i < presses; i++) {
    await press(keys[i % keys.length]);
    await sleep(170);
  }
  await sleep(500);
  const times = padLines().slice(from).map((l) => Number(l.split(' ')[1]));
  if (times.length !== presses) w.fail(`${label}: ${times.length} of ${presses} presses timed`);
  const q = quantiles(times);
  console.log(`  ${label.padEnd(44)} ${String(q.n).padStart(4)} ${q.median.toFixed(1).padStart(8)} ${q.p95.toFixed(1).padStart(8)}`);
  return times;
}

await w.start();
await w.tabTo(/^a Servers/);
w.key('Return');
await w.waitForText(new RegExp(` ${COUNT} servers`, 'i'));
// Let the pings of the shown rows come back before measuring.
await sleep(8000);

console.log(`Pad in the real window: D-pad press to the frame with the focus moved (ms), Servers with ${COUNT} servers`);
console.log(`  ${'press'.padEnd(44)} ${'n'.padStart(4)} ${'median'.padStart(8)} ${'p95'.padStart(8)}`);
// R2 takes the focus into the list; ten rows down and back up, over and over.
if (!/^tr /.test(await press('KP_Add'))) w.fail('R2 did not reach the list');
const rows = Array.from({ length: 20 }, (_, i) => (i < 10 ? 'KP_Down' : 'KP_Up'));
const list = await measure(rows, 'Down and Up through the list');
// Back up the page to the filter bar (past the list's end Tab would leave the page).
for (let i = 0; i < 30 && !/^select Filter by map/.test(w.last('page-focus')); i++) await w.move('shift+Tab');
if (!/^select Filter by map/.test(w.last('page-focus'))) w.fail('shift+Tab never reached the map filter');
const across = await measure(['KP_Right', 'KP_Right', 'KP_Left', 'KP_Left'], 'Right and Left across the filter bar');
const all = quantiles([...list, ...across]);
console.log(`  ${'all'.padEnd(44)} ${String(all.n).padStart(4)} ${all.median.toFixed(1).padStart(8)} ${all.p95.toFixed(1).padStart(8)}   (target: p95 under 50 ms)`);
finish(0);
