#!/usr/bin/env node
// Play to Steam in the real window: the time from the Enter key on the Servers screen's Play
// button to the start of the Steam client the launch runs, warm (the server is selected and its
// pre-flight has answered). The fixture Steam client writes its own start time (bash's
// EPOCHREALTIME, no process of its own) and nothing else; the key's time is the page's own
// (the launcher's input trace gives the wall clock of each input). The time from just before
// xdotool is sent is printed beside it: it adds the X server's and the window's share of the key.
// Prints median and p95 (target: under 150 ms).
//
//   node bench/ui/play-window.mjs [path/to/twlauncher] [--presses N]
//
// Needs what scripts/setup installs (Xvfb, xdotool) and a built launcher (default build/twlauncher).

import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDirectory } from './loopback-directory.mjs';
import { makeServers } from './servers-filter-core.mjs';
import { BenchWindow, quantiles, sleep } from './window-driver.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const positional = process.argv.slice(2).filter((a, i, all) => !a.startsWith('--') && !all[i - 1]?.startsWith('--'));
const exe = resolve(positional[0] ?? join(repo, 'build/twlauncher'));
const presses = Number(process.argv[process.argv.indexOf('--presses') + 1] || 0) || 30;
const COUNT = 20;

// A server that Play launches at once: online, with mods (so the pre-flight has work), no
// password, room left.
const servers = makeServers(COUNT);
const chosen = servers.find((s) => s.status === 'online' && s.mods.length > 0 && !s.password && s.players < s.maxPlayers);
const directory = await startDirectory(COUNT);
// The workshop answers every size lookup at once, with nothing: pre-flight ends without the network.
const workshop = createServer((_, res) => res.writeHead(404).end());
await new Promise((r) => workshop.listen(0, '127.0.0.1', r));

const STEAM = '.local/share/Steam/steam.sh';
const STARTS = 'steam-starts';
const w = new BenchWindow({
  exe,
  name: 'play-window',
  files: {
    [STEAM]: `#!/bin/bash\nprintf '%s\\n' "$EPOCHREALTIME" >> "$HOME/${STARTS}"\n`,
    '.local/share/Steam/steamapps/libraryfolders.vdf': '"libraryfolders"\n{\n}\n',
    '.local/share/Steam/steamapps/appmanifest_1874880.acf': '"AppState"\n{\n\t"appid"\t\t"1874880"\n}\n',
    '.local/share/Steam/steamapps/common/Arma Reforger/ArmaReforgerSteam.exe': 'MZ'
  },
  executables: [STEAM],
  env: { TW_BATTLEMETRICS_URL: directory.base, TW_WORKSHOP_URL: `http://127.0.0.1:${workshop.address().port}` }
});
const finish = (code) => {
  w.close();
  directory.close();
  workshop.close();
  process.exit(code);
};
process.on('SIGINT', () => finish(130));

const starts = () => {
  const file = join(w.home, STARTS);
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean).map(Number) : [];
};
const enterInputs = () => w.lines('input-to-frame').filter((l) => l.startsWith('Enter '));

await w.start();
await w.tabTo(/^a Servers/);
w.key('Return');
await w.waitForText(new RegExp(` ${COUNT} servers`, 'i'));
const escaped = chosen.name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// The list is one Tab stop: into it, then Down to the chosen server's row.
const row = new RegExp(`^tr .*${escaped}(?!\\d)`);
await w.tabTo(/^tr /);
for (let i = 0; i <= COUNT && !row.test(w.last('page-focus')); i++) await w.move('Down');
if (!row.test(w.last('page-focus'))) w.fail(`Down never reached the row of ${chosen.name}`);
w.key('Return');
await w.waitForText(/\d+ mods? current/);
await w.tabTo(/^button Play$/);

// A button that turns busy loses the keyboard; the next Tab goes on from where it was, so Tab
// and shift+Tab bring it back to Play.
async function refocusPlay() {
  if (/^button Copy join link$/.test(await w.move('Tab')) && /^button Play$/.test(await w.move('shift+Tab'))) return;
  await w.tabTo(/^button Play$/);
}

const fromPage = [];
const fromXdotool = [];
for (let misses = 0; fromPage.length < presses; ) {
  const before = starts().length;
  const inputsBefore = enterInputs().length;
  const sent = Date.now() / 1000;
  w.key('Return');
  const started = () => starts().length > before && enterInputs().length > inputsBefore;
  const end = Date.now() + 5000;
  while (!started() && Date.now() < end) await sleep(10);
  if (started()) {
    const steamAt = starts()[before];
    const keyAt = Number(enterInputs()[inputsBefore].split(' ')[2]);
    fromPage.push((steamAt - keyAt) * 1000);
    fromXdotool.push((steamAt - sent) * 1000);
  } else if (++misses > 5) {
    w.fail('Play started no Steam five times');
  }
  // Play is busy until the launch has answered (the journal written, the toast shown).
  await sleep(1000);
  await refocusPlay();
}

const page = quantiles(fromPage);
const xdo = quantiles(fromXdotool);
console.log(`Play to Steam in the real window, warm (pre-flight done), ${page.n} presses on "${chosen.name}" (${chosen.mods.length} mods)`);
console.log(`  median ${page.median.toFixed(1)} ms, p95 ${page.p95.toFixed(1)} ms, from the page's key press   (target: under 150 ms)`);
console.log(`  median ${xdo.median.toFixed(1)} ms, p95 ${xdo.p95.toFixed(1)} ms, from just before xdotool sent the key`);
console.log(`  load average: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
finish(0);
