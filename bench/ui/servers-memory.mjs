#!/usr/bin/env node
// Memory of the real window after work on the Servers screen: 3,000 servers loaded from the
// loopback directory, every sort column pressed a few times, then IDLE seconds of rest; prints the
// summed PSS of the launcher and its web processes (from /proc/<pid>/smaps_rollup), beside the
// same figure taken right after the list loaded. Meant for A/B runs (bench/ab-env) of engine
// settings such as JSC_useJIT, whose cost shows once the page's code has run hot.
//
//   node bench/ui/servers-memory.mjs [path/to/twlauncher] [--idle SECONDS]
//
// Needs what scripts/setup installs (Xvfb, xdotool) and a built launcher (default build/twlauncher).

import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDirectory } from './loopback-directory.mjs';
import { BenchWindow, sleep } from './window-driver.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const positional = process.argv.slice(2).filter((a, i, all) => !a.startsWith('--') && !all[i - 1]?.startsWith('--'));
const exe = resolve(positional[0] ?? join(repo, 'build/twlauncher'));
const idle = Number(process.argv[process.argv.indexOf('--idle') + 1] || 0) || 5;
const COUNT = 3000;

const directory = await startDirectory(COUNT);
const w = new BenchWindow({ exe, name: 'servers-memory', env: { TW_BATTLEMETRICS_URL: directory.base } });
const finish = (code) => {
  w.close();
  directory.close();
  process.exit(code);
};
process.on('SIGINT', () => finish(130));

/** Summed PSS (MiB) of a process and every process below it. */
function pssMiB(pid) {
  let total = 0;
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    for (const task of safe(() => readFileSync(`/proc/${all[i]}/task/${all[i]}/children`, 'utf8'), '').split(' ')) {
      if (task.trim()) all.push(Number(task));
    }
    const rollup = safe(() => readFileSync(`/proc/${all[i]}/smaps_rollup`, 'utf8'), '');
    total += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
  }
  return total / 1024;
}
function safe(read, fallback) {
  try {
    return read();
  } catch {
    return fallback;
  }
}

await w.start();
const launcher = w.children[w.children.length - 1].pid;
await w.tabTo(/^a Servers/);
w.key('Return');
await w.waitForText(new RegExp(` ${COUNT} servers`, 'i'), 90_000);
await sleep(idle * 1000);
const loaded = pssMiB(launcher);
for (const head of [/^button Server/, /^button Map/, /^button Players/, /^button Mods/]) {
  await w.tabTo(head);
  for (let i = 0; i < 6; i++) {
    w.key('Return');
    await sleep(300);
  }
}
await sleep(idle * 1000);
const worked = pssMiB(launcher);
console.log(`Servers screen, ${COUNT} servers: summed PSS ${loaded.toFixed(0)} MiB after the load, ${worked.toFixed(0)} MiB after 24 sorts, each after ${idle} s of rest`);
console.log(`  load average: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
finish(0);
