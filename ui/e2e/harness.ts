// The browser tests' harness: a registry of tests, the real devhost started per test in a fixture
// home of its own (serving the built page), pages in headless Debian chromium, and small waiting
// helpers. e2e/run.mjs compiles this and the test files, then runs every registered test.

import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';

export interface Settings {
  devhost: string;
  /** The launcher's window executable (the window tests skip when it is not there). */
  launcher: string;
  uiDir: string;
  artifacts: string;
}

/** What a test gets: ways to start a devhost, open the page and give up with a reason. */
export interface Ctx {
  devhost(fixture?: Fixture): Promise<Devhost>;
  open(host: Devhost, options?: OpenOptions): Promise<Page>;
  /** Ends the test as skipped, saying why. */
  skip(reason: string): never;
  /** The run's settings (where the devhost and the page are). */
  settings(): Promise<Settings>;
  screenshot(page: Page, name: string): Promise<void>;
  /** Runs `fn` when the test ends, passed or not (after its pages close). */
  cleanup(fn: () => Promise<void>): void;
}

export interface OpenOptions {
  path?: string;
  width?: number;
  height?: number;
  reducedMotion?: boolean;
  /** Runs before the page is loaded (to route requests, say). */
  before?: (page: Page) => Promise<unknown>;
}

export type TestFn = (ctx: Ctx) => Promise<void>;

export interface Registered {
  name: string;
  fn: TestFn;
}

export const registry: Registered[] = [];

/**
 * The project version from the top CMakeLists.txt (the one source the program, the page and the
 * package take it from). This file runs compiled under ui/node_modules/.tw-e2e/.
 */
export const VERSION: string = (() => {
  const cmake = readFileSync(new URL('../../../CMakeLists.txt', import.meta.url), 'utf8');
  const found = /project\(\s*twlauncher\s+VERSION\s+([0-9][0-9.]*)/i.exec(cmake);
  if (!found) throw new Error('no project version in CMakeLists.txt');
  return found[1];
})();

export function test(name: string, fn: TestFn): void {
  registry.push({ name, fn });
}

export class Skip extends Error {}

/** What a devhost starts with: files in its fixture home, extra arguments and environment. */
export interface Fixture {
  /** Files to lay out in the fixture home, by path relative to it. */
  files?: Record<string, string>;
  /** Extra devhost arguments, such as `['--battlemetrics', url]` or `['--workshop', url]`. */
  args?: string[];
  /** Extra environment, laid over the one the harness gives (HOME and XDG_* in the fixture home). */
  env?: Record<string, string>;
}

/** A Steam installation holding the game, as the Linux detection looks for it. */
export function steamWithGame(): Record<string, string> {
  const root = '.local/share/Steam';
  return {
    [`${root}/steam.sh`]: '#!/bin/sh\n',
    [`${root}/steamapps/libraryfolders.vdf`]: '"libraryfolders"\n{\n}\n',
    [`${root}/steamapps/appmanifest_1874880.acf`]: '"AppState"\n{\n\t"appid"\t\t"1874880"\n\t"buildid"\t\t"18423117"\n}\n',
    [`${root}/steamapps/common/Arma Reforger/ArmaReforgerSteam.exe`]: 'MZ'
  };
}

/** The profile store's file in the fixture home. */
export function profilesFile(profiles: { id: string; name: string }[]): Record<string, string> {
  const full = profiles.map((p) => ({
    id: p.id, name: p.name, description: '', mods: [], extraParams: '',
    createdAt: '2026-05-30T18:12:04+00:00', updatedAt: '2026-05-30T18:12:04+00:00'
  }));
  return { '.config/TWLauncher/profiles.json': JSON.stringify(full, null, 2) + '\n' };
}

export interface InvokeReply {
  ok: boolean;
  result?: unknown;
  error?: string;
}

/** One running devhost in its own fixture home. */
export class Devhost {
  readonly home: string;
  url = '';
  origin = '';
  token = '';
  #child: ChildProcess | null = null;

  constructor(
    private settings: Settings,
    private fixture: Fixture
  ) {
    this.home = mkdtempSync(join(tmpdir(), 'tw-e2e-home-'));
    for (const dir of ['.config', 'run']) mkdirSync(join(this.home, dir), { recursive: true, mode: 0o700 });
    for (const [rel, text] of Object.entries(fixture.files ?? {})) {
      const file = join(this.home, rel);
      mkdirSync(dirname(file), { recursive: true });
      writeFileSync(file, text);
    }
  }

  async start(): Promise<void> {
    const env: NodeJS.ProcessEnv = {
      PATH: process.env.PATH,
      HOME: this.home,
      XDG_CONFIG_HOME: join(this.home, '.config'),
      XDG_RUNTIME_DIR: join(this.home, 'run'),
      XDG_DATA_HOME: join(this.home, '.local/share')
    };
    for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS']) if (process.env[name]) env[name] = process.env[name];
    Object.assign(env, this.fixture.env ?? {});
    const args = ['--port', '0', '--secrets', 'memory', '--ui-dir', this.settings.uiDir, ...(this.fixture.args ?? [])];
    const child = spawn(this.settings.devhost, args, {
      env,
      stdio: ['ignore', 'pipe', 'pipe']
    });
    this.#child = child;
    let stderr = '';
    child.stderr!.on('data', (d) => (stderr += d));
    const line = await new Promise<string>((resolve, reject) => {
      let out = '';
      const timer = setTimeout(() => reject(new Error(`devhost did not announce itself: ${stderr}`)), 20_000);
      child.stdout!.on('data', (d) => {
        out += d;
        const nl = out.indexOf('\n');
        if (nl >= 0) {
          clearTimeout(timer);
          resolve(out.slice(0, nl));
        }
      });
      child.on('exit', (code) => reject(new Error(`devhost exited (${code}): ${stderr}`)));
    });
    const m = /^devhost listening on (http:\/\/127\.0\.0\.1:\d+)\/\?token=([0-9a-f]+)$/.exec(line);
    if (!m) throw new Error(`unexpected first line: ${line}`);
    this.origin = m[1];
    this.token = m[2];
    this.url = `${this.origin}/?token=${this.token}`;
  }

  /** The page address for `path` ("/servers"), carrying the token. */
  pageUrl(path = '/'): string {
    return `${this.origin}${path}?token=${this.token}`;
  }

  async invoke(command: string, args?: unknown): Promise<InvokeReply> {
    const res = await fetch(`${this.origin}/api/invoke/${command}`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${this.token}`, 'Content-Type': 'application/json' },
      body: args === undefined ? '' : JSON.stringify(args)
    });
    if (!res.ok) throw new Error(`invoke ${command}: HTTP ${res.status}`);
    return (await res.json()) as InvokeReply;
  }

  /** Whether the native command table has `command` (its arguments may still be refused). */
  async has(command: string): Promise<boolean> {
    const reply = await this.invoke(command);
    return reply.ok || reply.error !== `Unknown command: ${command}`;
  }

  /** A second start of the program with these arguments (join links arrive as events). */
  async secondStart(args: string[]): Promise<void> {
    const res = await fetch(`${this.origin}/api/second-start`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${this.token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ args })
    });
    if (!res.ok) throw new Error(`second-start: HTTP ${res.status}`);
  }

  async stop(): Promise<void> {
    const child = this.#child;
    this.#child = null;
    if (child && child.exitCode === null) {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 15_000);
      await exited;
      clearTimeout(timer);
    }
    rmSync(this.home, { recursive: true, force: true });
  }
}

/**
 * Waits until the page receives the devhost's events: the page subscribes when its frame mounts,
 * and an event sent before the stream is open is lost. Sends a probe join link until its dialog
 * shows, then closes the dialog.
 */
export async function waitForEvents(page: Page, host: Devhost): Promise<void> {
  const dialog = page.getByRole('dialog', { name: 'Incoming join link' });
  for (let i = 0; i < 50; i++) {
    await host.secondStart(['reforger://join/events.probe:1']);
    if (await dialog.waitFor({ timeout: 200 }).then(() => true, () => false)) {
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      return;
    }
  }
  throw new Error('the page never received an event');
}

/** Devhosts shared by the tests of a file; they run until the whole run ends. */
const sharedHosts: Devhost[] = [];

/**
 * One devhost for several tests (of one file, say), started when the first of them asks for it
 * and stopped at the end of the run. Tests that share it share its fixture home too: each must
 * leave it as it needs it, or not depend on what the others did.
 *
 *   const host = sharedDevhost({ files: {...} });
 *   test('x', async (t) => { const h = await host(t); const page = await t.open(h); ... });
 */
export function sharedDevhost(fixture: Fixture = {}): (t: Ctx) => Promise<Devhost> {
  let started: Promise<Devhost> | null = null;
  return (t) => {
    if (!started) {
      started = t.settings().then(async (settings) => {
        const host = new Devhost(settings, fixture);
        sharedHosts.push(host);
        await host.start();
        return host;
      });
      started.catch(() => (started = null)); // a failed start is tried again by the next test
    }
    return started;
  };
}

/** Stops every shared devhost (the runner calls this once, at the end). */
export async function stopSharedDevhosts(): Promise<void> {
  for (const host of sharedHosts.splice(0)) await host.stop();
}

/** Builds the context of one test; `close` releases what it started. */
export function makeCtx(browser: Browser, settings: Settings) {
  const hosts: Devhost[] = [];
  const contexts: BrowserContext[] = [];
  const problems: string[] = [];
  const cleanups: (() => Promise<void>)[] = [];

  const ctx: Ctx = {
    async devhost(fixture = {}) {
      const host = new Devhost(settings, fixture);
      hosts.push(host);
      await host.start();
      return host;
    },
    async open(host, { path = '/', width = 1280, height = 800, reducedMotion = false, before } = {}) {
      const context = await browser.newContext({
        viewport: { width, height },
        // Copy buttons write to the clipboard, and tests read it back.
        permissions: ['clipboard-read', 'clipboard-write'],
        reducedMotion: reducedMotion ? 'reduce' : 'no-preference'
      });
      contexts.push(context);
      const page = await context.newPage();
      // A blocked script, a refused font or a crash shows up here and fails the test.
      page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
      page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
      if (before) await before(page);
      await page.goto(host.pageUrl(path));
      await page.getByRole('navigation', { name: 'Main' }).waitFor();
      return page;
    },
    skip(reason) {
      throw new Skip(reason);
    },
    async settings() {
      return settings;
    },
    async screenshot(page, name) {
      mkdirSync(settings.artifacts, { recursive: true });
      await page.screenshot({ path: join(settings.artifacts, `${name}.png`) });
    },
    cleanup(fn) {
      cleanups.push(fn);
    }
  };

  async function close(): Promise<string[]> {
    for (const c of contexts) await c.close().catch(() => {});
    for (const h of hosts) await h.stop();
    for (const fn of cleanups.splice(0).reverse()) await fn().catch((e) => problems.push(`cleanup: ${e}`));
    return problems;
  }

  return { ctx, close };
}

// ---- checks ----

export function check(condition: unknown, message: string): asserts condition {
  if (!condition) throw new Error(message);
}

export function equal<T>(actual: T, expected: T, what: string): void {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

/** Every file under `dir` whose bytes hold `text`. */
export function filesHolding(dir: string, text: string): string[] {
  const found: string[] = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    const st = statSync(path, { throwIfNoEntry: false });
    if (!st) continue;
    if (st.isDirectory()) found.push(...filesHolding(path, text));
    else if (st.isFile() && readFileSync(path).includes(text)) found.push(path);
  }
  return found;
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Polls `read` until it equals `expected` (or time runs out, then fails with the last value). */
export async function eventually<T>(read: () => Promise<T>, expected: T, what: string, timeoutMs = 8000): Promise<void> {
  const end = Date.now() + timeoutMs;
  let last: T = await read();
  while (JSON.stringify(last) !== JSON.stringify(expected)) {
    if (Date.now() > end) throw new Error(`${what}: expected ${JSON.stringify(expected)}, still ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 50));
    last = await read();
  }
}
