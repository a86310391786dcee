// One devhost in a fixture home of its own (serving the built page), the files such homes start
// with, and the way a test talks to the devhost's native side.

import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from '@playwright/test';

export interface Settings {
  devhost: string;
  /** The launcher's window executable (the window tests skip when it is not there). */
  launcher: string;
  uiDir: string;
  artifacts: string;
}

const ui = fileURLToPath(new URL('..', import.meta.url));
const repo = resolve(ui, '..');

/**
 * Where the programs and the page are, from the environment:
 *   TW_DEVHOST        the devhost executable (default: ../build/src/twlauncher-devhost)
 *   TW_LAUNCHER       the window, for the tests in the real window (default: ../build/twlauncher)
 *   TW_UI_DIR         the built page (default: build/, made by `npm run build`)
 *   TW_E2E_ARTIFACTS  where screenshots and failed tests' traces go (default: ../build/e2e-artifacts)
 */
export function readSettings(): Settings {
  return {
    devhost: resolve(process.env.TW_DEVHOST ?? join(repo, 'build/src/twlauncher-devhost')),
    launcher: resolve(process.env.TW_LAUNCHER ?? join(repo, 'build/twlauncher')),
    uiDir: resolve(process.env.TW_UI_DIR ?? join(ui, 'build')),
    artifacts: resolve(process.env.TW_E2E_ARTIFACTS ?? join(repo, 'build/e2e-artifacts'))
  };
}

/**
 * The project version from the top CMakeLists.txt (the one source the program, the page and the
 * package take it from).
 */
export const VERSION: string = (() => {
  const cmake = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  const found = /project\(\s*twlauncher\s+VERSION\s+([0-9][0-9.]*)/i.exec(cmake);
  if (!found) throw new Error('no project version in CMakeLists.txt');
  return found[1];
})();

/** What a devhost starts with: files in its fixture home, extra arguments and environment. */
export interface Fixture {
  /** Files to lay out in the fixture home, by path relative to it. */
  files?: Record<string, string>;
  /** Extra devhost arguments, such as `['--battlemetrics', url]` or `['--workshop', url]`. */
  args?: string[];
  /** Extra environment, laid over the one the devhost gets (HOME and XDG_* in the fixture home). */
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
    // The loopback directories answer as fast as asked; a fixture that wants real pacing gives
    // its own --directory-limits (the later flag wins).
    const args = [
      '--port', '0', '--secrets', 'memory', '--ui-dir', this.settings.uiDir, '--directory-limits', '1000/100000',
      ...(this.fixture.args ?? [])
    ];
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

