// The real launcher window for the benchmarks that time what the player feels: a private Xvfb,
// the launcher in a fixture home of its own, keys sent with xdotool, and the launcher's trace
// lines (standard error, to a log file) read back for where the keyboard is and when things
// happened. Every process started here ends with `close`.

import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Median and 95th percentile of a list of numbers (the nearest-rank value). */
export function quantiles(list) {
  const sorted = [...list].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
  return { n: sorted.length, median: at(0.5), p95: at(0.95) };
}

export class BenchWindow {
  /** `files`: relative path → contents in the fixture home; `executables`: those to make runnable. */
  constructor({ exe, name, files = {}, executables = [], env = {} }) {
    this.exe = exe;
    this.name = name;
    this.root = mkdtempSync(join(tmpdir(), `tw-bench-${name}-`));
    this.home = join(this.root, 'home');
    for (const d of ['.config', 'run']) mkdirSync(join(this.home, d), { recursive: true, mode: 0o700 });
    for (const [rel, text] of Object.entries(files)) {
      mkdirSync(dirname(join(this.home, rel)), { recursive: true });
      writeFileSync(join(this.home, rel), text);
    }
    for (const rel of executables) chmodSync(join(this.home, rel), 0o755);
    this.logFile = join(this.root, 'launcher.log');
    this.extraEnv = env;
    this.children = [];
  }

  async start() {
    // No key repeat: on a loaded machine xdotool's release can come late enough to repeat a key.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp', '-ardelay', '60000'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
      detached: true
    });
    this.children.push(xvfb);
    this.display = ':' + (await new Promise((r) => xvfb.stdio[3].once('data', (d) => r(String(d).trim()))));
    this.env = {
      PATH: process.env.PATH, HOME: this.home, XDG_CONFIG_HOME: join(this.home, '.config'),
      XDG_DATA_HOME: join(this.home, '.local/share'), XDG_CACHE_HOME: join(this.home, '.cache'),
      XDG_RUNTIME_DIR: join(this.home, 'run'), DISPLAY: this.display, NO_AT_BRIDGE: '1', GSETTINGS_BACKEND: 'memory',
      TW_TRACE_STARTUP: '1', TW_TRACE_PAGE_TEXT: '1', TW_TRACE_INPUT: '1',
      // The loopback directory answers as fast as asked: the public rate limits would only slow it.
      TW_DIRECTORY_LIMITS: '1000/100000',
      ...(process.env.JSC_useJIT ? { JSC_useJIT: process.env.JSC_useJIT } : {}),
      ...this.extraEnv
    };
    const out = openSync(this.logFile, 'a');
    this.children.push(spawn(this.exe, [], { env: this.env, stdio: ['ignore', out, out], detached: true }));
    await this.until(() => this.log().includes('page-text'), 'the first page text');
    const id = this.x('xdotool', 'search', '--onlyvisible', '--name', '^TWLauncher$').stdout.split('\n')[0];
    this.x('xdotool', 'windowfocus', '--sync', id);
  }

  x(...args) {
    return spawnSync(args[0], args.slice(1), { env: { ...process.env, DISPLAY: this.display }, encoding: 'utf8' });
  }

  log() {
    return readFileSync(this.logFile, 'utf8');
  }

  /** Every complete trace line of a kind, as its text after the kind. */
  lines(what) {
    const text = this.log();
    const complete = text.slice(0, text.lastIndexOf('\n') + 1);
    const prefix = `twlauncher-trace: ${what} `;
    return complete.split('\n').filter((l) => l.startsWith(prefix)).map((l) => l.slice(prefix.length));
  }

  /** The last complete JSON trace line of a kind ("page-text", "page-focus"), or "". */
  last(what) {
    const all = this.lines(what);
    return all.length ? JSON.parse(all[all.length - 1]) : '';
  }

  fail(what) {
    const log = this.log().split('\n').filter((l) => !l.startsWith('twlauncher-trace: page-text ')).slice(-30);
    console.error(`${this.name}: ${what}\n${log.join('\n')}\n${this.last('page-text').slice(-800)}`);
    if (process.env.TW_BENCH_SHOT) this.x('import', '-window', 'root', process.env.TW_BENCH_SHOT);
    if (process.env.TW_BENCH_KEEP) console.error(`${this.name}: the fixture home is kept in ${this.root}`);
    this.close();
    process.exit(1);
  }

  async until(test, what, ms = 60_000) {
    const end = Date.now() + ms;
    while (!test()) {
      if (Date.now() > end) this.fail(`${what} never happened`);
      await sleep(20);
    }
  }

  async waitForText(pattern, ms = 30_000) {
    await this.until(() => pattern.test(this.last('page-text')), `the page showing ${pattern}`, ms);
  }

  /** Presses a key that moves the keyboard ("Tab", "shift+Tab"); answers the newly focused element. */
  async move(key) {
    const before = this.lines('page-focus').length;
    this.x('xdotool', 'key', key);
    await this.until(() => this.lines('page-focus').length > before, `a focus change after ${key}`, 10_000);
    return this.last('page-focus');
  }

  /** Tab until the focused element ("<tag> <name>") matches. */
  async tabTo(pattern) {
    for (let i = 0; i < 150; i++) if (pattern.test(await this.move('Tab'))) return;
    this.fail(`Tab never reached ${pattern}`);
  }

  key(name) {
    this.x('xdotool', 'key', name);
  }

  close() {
    for (const c of this.children.reverse()) {
      try {
        process.kill(-c.pid, 'SIGKILL');
      } catch {
        c.kill('SIGKILL');
      }
    }
    this.children = [];
    if (!process.env.TW_BENCH_KEEP) rmSync(this.root, { recursive: true, force: true });
  }
}
