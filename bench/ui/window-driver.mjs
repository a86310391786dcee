// The real launcher window for the benchmarks that time what the player feels: a private Xvfb,
// the launcher in a fixture home of its own, keys sent with xdotool, and the launcher's trace
// lines (standard error, to a log file) read back for where the keyboard is and when things
// happened. Every process started here ends with `close`.

import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

/** The launcher named on the command line (its first word that is no option's), else build/twlauncher. */
export function launcherPath() {
  const positional = process.argv.slice(2).filter((a, i, all) => !a.startsWith('--') && !all[i - 1]?.startsWith('--'));
  return resolve(positional[0] ?? join(repo, 'build/twlauncher'));
}

/** The number after `--name` on the command line, or `fallback` when there is none. */
export function numberOption(name, fallback) {
  return Number(process.argv[process.argv.indexOf(`--${name}`) + 1] || 0) || fallback;
}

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

  /** The private X display, started once for every launcher this window runs. */
  async openDisplay() {
    if (this.display) return;
    // No key repeat: on a loaded machine xdotool's release can come late enough to repeat a key.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp', '-ardelay', '60000'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
      detached: true
    });
    this.children.push(xvfb);
    this.display = ':' + (await new Promise((r) => xvfb.stdio[3].once('data', (d) => r(String(d).trim()))));
  }

  /**
   * Starts a launcher in the fixture home, its trace in a log file of its own; `env` is added to
   * the constructor's for this process. With `ready` it waits for the first page text and gives
   * the window the keyboard. A later start (after `stop`) keeps the home and what the last one
   * left in it.
   */
  async start({ env = {}, ready = true } = {}) {
    await this.openDisplay();
    this.logFile = join(this.root, this.starts ? `launcher-${this.starts}.log` : 'launcher.log');
    this.starts = (this.starts ?? 0) + 1;
    writeFileSync(this.logFile, '');
    this.env = {
      PATH: process.env.PATH, HOME: this.home, XDG_CONFIG_HOME: join(this.home, '.config'),
      XDG_DATA_HOME: join(this.home, '.local/share'), XDG_CACHE_HOME: join(this.home, '.cache'),
      XDG_RUNTIME_DIR: join(this.home, 'run'), DISPLAY: this.display, NO_AT_BRIDGE: '1', GSETTINGS_BACKEND: 'memory',
      TW_TRACE_STARTUP: '1', TW_TRACE_PAGE_TEXT: '1', TW_TRACE_INPUT: '1',
      // The loopback directory answers as fast as asked: the public rate limits would only slow it.
      TW_DIRECTORY_LIMITS: '1000/100000',
      // JSC_useJIT=1 measures the same with the script JIT the window leaves off.
      ...(process.env.JSC_useJIT ? { JSC_useJIT: process.env.JSC_useJIT } : {}),
      ...this.extraEnv,
      ...env
    };
    const out = openSync(this.logFile, 'a');
    this.launcher = spawn(this.exe, [], { env: this.env, stdio: ['ignore', out, out], detached: true });
    this.children.push(this.launcher);
    if (!ready) return;
    await this.until(() => this.log().includes('page-text'), 'the first page text');
    const id = this.x('xdotool', 'search', '--onlyvisible', '--name', '^TWLauncher$').stdout.split('\n')[0];
    this.x('xdotool', 'windowfocus', '--sync', id);
  }

  /** Ends the running launcher (the display stays for the next). */
  stop() {
    if (!this.launcher) return;
    kill(this.launcher);
    this.children.splice(this.children.indexOf(this.launcher), 1);
    this.launcher = null;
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
    for (const c of this.children.reverse()) kill(c);
    this.children = [];
    if (!process.env.TW_BENCH_KEEP) rmSync(this.root, { recursive: true, force: true });
  }
}

// A child and everything it started (each runs in a process group of its own).
function kill(child) {
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    child.kill('SIGKILL');
  }
}
