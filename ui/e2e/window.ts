// The real launcher window for browser-suite tests that must run where the player does: the
// built twlauncher on a private Xvfb display, in a fixture home of its own, driven from the
// keyboard through xdotool. Where the keyboard is comes from the launcher's own trace
// ("page-focus"), what the page shows from its "page-text" trace; the clipboard is read with
// xclip, native dialogs are found by their window names, screenshots come from ImageMagick.
// Optionally inside a private D-Bus session with an unlocked gnome-keyring (the real Secret
// Service), as scripts/secret-service-test does.

import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { accessSync, chmodSync, constants, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import type { Settings } from './devhost.ts';

/** What the window needs from the test that opens it. */
export interface WindowTest {
  /** Ends the test as skipped, saying why. */
  skip(reason: string): never;
  /** Runs `fn` when the test ends. */
  cleanup(fn: () => Promise<void>): void;
}

export interface WindowFixture {
  /** Files of the fixture home: relative path → contents (or made from the home's absolute path). */
  files?: Record<string, string> | ((home: string) => Record<string, string>);
  /** Extra environment (for example TW_BATTLEMETRICS_URL). */
  env?: Record<string, string>;
  /** Fixture files to make executable (a recording Steam client, say). */
  executables?: string[];
  /** Run inside a private D-Bus session with an unlocked keyring. */
  secretService?: boolean;
  /** Another launcher executable than the build's (the one unpacked from the package, say). */
  launcher?: string;
}

const TOOLS = ['/usr/bin/Xvfb', '/usr/bin/xdotool', '/usr/bin/xclip', '/usr/bin/import'];

function executable(path: string): boolean {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export class RealWindow {
  readonly root: string;
  readonly home: string;
  #xvfb: ChildProcess | null = null;
  #launcher: ChildProcess | null = null;
  #display = '';
  #log = '';
  #env: NodeJS.ProcessEnv = {};

  private constructor(
    private exe: string,
    private artifacts: string,
    private fixture: WindowFixture
  ) {
    this.root = mkdtempSync(join(tmpdir(), 'tw-window-'));
    this.home = join(this.root, 'home');
    for (const dir of ['.config', 'run']) mkdirSync(join(this.home, dir), { recursive: true, mode: 0o700 });
    const files = typeof fixture.files === 'function' ? fixture.files(this.home) : (fixture.files ?? {});
    for (const [rel, text] of Object.entries(files)) {
      const file = join(this.home, rel);
      mkdirSync(dirname(file), { recursive: true });
      writeFileSync(file, text);
    }
    for (const script of fixture.executables ?? []) chmodSync(join(this.home, script), 0o755);
    this.#log = join(this.root, 'launcher.log');
  }

  /** Starts the window, or skips the test when the launcher or the X tools are not here. */
  static async open(settings: Settings, fixture: WindowFixture, t: WindowTest): Promise<RealWindow> {
    const launcher = fixture.launcher ?? settings.launcher;
    if (!executable(launcher)) t.skip(`no launcher at ${launcher}`);
    for (const tool of TOOLS) if (!executable(tool)) t.skip(`${tool} is not installed`);
    if (fixture.secretService && !executable('/usr/bin/dbus-run-session')) t.skip('dbus-run-session is not installed');
    const w = new RealWindow(launcher, settings.artifacts, fixture);
    t.cleanup(() => w.close());
    await w.#start();
    return w;
  }

  async #start(): Promise<void> {
    const xvfb = spawn('/usr/bin/Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe']
    });
    this.#xvfb = xvfb;
    const number = await new Promise<string>((resolve, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 20_000);
      (xvfb.stdio[3] as NodeJS.ReadableStream).on('data', (d) => {
        text += d;
        if (text.includes('\n')) {
          clearTimeout(timer);
          resolve(text.trim());
        }
      });
    });
    this.#display = `:${number}`;

    const env: NodeJS.ProcessEnv = {
      PATH: process.env.PATH,
      HOME: this.home,
      XDG_CONFIG_HOME: join(this.home, '.config'),
      XDG_DATA_HOME: join(this.home, '.local/share'),
      XDG_CACHE_HOME: join(this.home, '.cache'),
      XDG_RUNTIME_DIR: join(this.home, 'run'),
      DISPLAY: this.#display,
      TW_TRACE_STARTUP: '1',
      TW_TRACE_PAGE_TEXT: '1',
      NO_AT_BRIDGE: '1',
      GSETTINGS_BACKEND: 'memory',
      // The loopback directories answer as fast as asked; a test that wants the public limits sets them.
      TW_DIRECTORY_LIMITS: '1000/100000',
      ...(this.fixture.env ?? {})
    };
    this.#env = env;
    const out = openSync(this.#log, 'a');
    if (this.fixture.secretService) {
      // The bus address is written down so that the test can ask the same keyring afterwards.
      const script =
        'eval "$(printf pw | gnome-keyring-daemon --unlock --components=secrets)"; ' +
        'echo "$DBUS_SESSION_BUS_ADDRESS" > "$TW_BUS_FILE"; exec "$TW_EXE"';
      this.#launcher = spawn('/usr/bin/dbus-run-session', ['--', 'sh', '-c', script], {
        env: { ...env, TW_BUS_FILE: join(this.root, 'bus'), TW_EXE: this.exe },
        stdio: ['ignore', out, out],
        detached: true
      });
    } else {
      this.#launcher = spawn(this.exe, [], { env, stdio: ['ignore', out, out], detached: true });
    }
    await this.waitForLog('twlauncher-trace: page-ready', 60_000);
    await this.waitForLog('twlauncher-trace: page-text', 30_000);
    if (!this.focusWindow()) throw new Error('the launcher window never showed');
  }

  log(): string {
    return existsSync(this.#log) ? readFileSync(this.#log, 'utf8') : '';
  }

  async waitForLog(needle: string, timeoutMs = 15_000): Promise<void> {
    const end = Date.now() + timeoutMs;
    while (!this.log().includes(needle)) {
      if (Date.now() > end) throw new Error(`the launcher never logged "${needle}":\n${this.log().slice(-3000)}`);
      if (this.#launcher?.exitCode != null) throw new Error(`the launcher ended:\n${this.log().slice(-3000)}`);
      await sleep(50);
    }
  }

  // The last complete trace line of a kind: the launcher may be writing the next one while the
  // log is read, and a line without its newline yet is not whole.
  #last(what: string): string {
    const whole = this.log();
    const log = whole.slice(0, whole.lastIndexOf('\n') + 1);
    const at = log.lastIndexOf(`twlauncher-trace: ${what} `);
    if (at < 0) return '';
    const start = at + `twlauncher-trace: ${what} `.length;
    return JSON.parse(log.slice(start, log.indexOf('\n', start))) as string;
  }

  /** The page's visible text, as the launcher last reported it. */
  pageText(): string {
    return this.#last('page-text');
  }

  /** Waits until the page shows `text`, in any letter case (the look sets some in capitals). */
  async waitForText(text: string, timeoutMs = 15_000): Promise<void> {
    const end = Date.now() + timeoutMs;
    while (!this.pageText().toLowerCase().includes(text.toLowerCase())) {
      if (Date.now() > end) throw new Error(`the page never showed "${text}"; it shows:\n${this.pageText().slice(0, 2000)}`);
      await sleep(50);
    }
  }

  /**
   * What the launcher's test probe last reported from inside the page, of the reports that have
   * `key`: the focused element's box and the window's place ("left"), or the Gamepad API
   * ("getGamepads").
   */
  probe(key: string): Record<string, unknown> | null {
    const whole = this.log();
    const lines = whole.slice(0, whole.lastIndexOf('\n') + 1).split('\n');
    for (let i = lines.length - 1; i >= 0; i--) {
      const at = lines[i].indexOf('twlauncher-trace: page-probe ');
      if (at < 0) continue;
      const report = JSON.parse(JSON.parse(lines[i].slice(at + 'twlauncher-trace: page-probe '.length)) as string);
      if (key in report) return report as Record<string, unknown>;
    }
    return null;
  }

  /** The focused element as "<tag> <accessible name>". */
  focused(): string {
    return this.#last('page-focus');
  }

  #x(args: string[]): { status: number; out: string } {
    const r = spawnSync(args[0], args.slice(1), { env: { ...process.env, DISPLAY: this.#display }, encoding: 'utf8' });
    return { status: r.status ?? -1, out: r.stdout ?? '' };
  }

  focusWindow(): boolean {
    for (let i = 0; i < 100; i++) {
      const found = this.#x(['/usr/bin/xdotool', 'search', '--onlyvisible', '--name', '^TWLauncher$']);
      const id = found.out.split('\n')[0];
      if (found.status === 0 && id) return this.#x(['/usr/bin/xdotool', 'windowfocus', '--sync', id]).status === 0;
      spawnSync('sleep', ['0.1']);
    }
    return false;
  }

  /** Sets the launcher window's size (the window's minimum is 1080 px wide). */
  resize(width: number, height: number): void {
    const found = this.#x(['/usr/bin/xdotool', 'search', '--onlyvisible', '--name', '^TWLauncher$']);
    const id = found.out.split('\n')[0];
    if (found.status !== 0 || !id) throw new Error('no launcher window to resize');
    if (this.#x(['/usr/bin/xdotool', 'windowsize', '--sync', id, String(width), String(height)]).status !== 0) throw new Error('xdotool windowsize');
  }

  /** Presses keys on the focused window: "Tab", "shift+Tab", "Return", "space", "Escape". */
  async key(...keys: string[]): Promise<void> {
    if (this.#x(['/usr/bin/xdotool', 'key', '--delay', '40', ...keys]).status !== 0) throw new Error(`xdotool key ${keys}`);
    await sleep(60);
  }

  /**
   * Holds a key down for `ms`, then lets it go: the launcher's stand-in pad (TW_TRACE_PAD) reads
   * keypad keys as a pad's buttons, once per frame, so a press must last as a thumb's does.
   */
  async hold(key: string, ms = 90): Promise<void> {
    if (this.#x(['/usr/bin/xdotool', 'keydown', key]).status !== 0) throw new Error(`xdotool keydown ${key}`);
    await sleep(ms);
    if (this.#x(['/usr/bin/xdotool', 'keyup', key]).status !== 0) throw new Error(`xdotool keyup ${key}`);
    await sleep(60);
  }

  async type(text: string): Promise<void> {
    if (this.#x(['/usr/bin/xdotool', 'type', '--delay', '30', text]).status !== 0) throw new Error('xdotool type');
    await sleep(60);
  }

  /** Presses Tab until the focused element starts with `prefix` ("button Share") or matches it. */
  async tabTo(prefix: string | RegExp, limit = 120): Promise<void> {
    await this.keyTo('Tab', prefix, limit);
  }

  /** Presses `key` until the focused element starts with `prefix` or matches it: Right steps onto a list row's controls. */
  async keyTo(key: string, prefix: string | RegExp, limit = 120): Promise<void> {
    const seen: string[] = [];
    for (let i = 0; i < limit; i++) {
      const before = this.log().split('page-focus ').length;
      await this.key(key);
      const end = Date.now() + 2000;
      while (this.log().split('page-focus ').length === before && Date.now() < end) await sleep(20);
      const now = this.focused();
      if (typeof prefix === 'string' ? now.startsWith(prefix) : prefix.test(now)) return;
      seen.push(now);
    }
    throw new Error(`${key} never reached "${prefix}"; it went through:\n  ${seen.join('\n  ')}`);
  }

  /** Goes to a screen through the sidebar, as a keyboard user would. */
  async goTo(screen: string, shows: string): Promise<void> {
    await this.tabTo(`a ${screen}`);
    await this.key('Return');
    await this.waitForText(shows);
  }

  /** Starts the launcher a second time with `args` (a join link, say); answers its exit status. */
  async secondStart(args: string[]): Promise<number | null> {
    const second = spawn(this.exe, args, { env: this.#env, stdio: 'ignore' });
    return new Promise((resolve) => second.once('exit', (code) => resolve(code)));
  }

  clipboard(): string {
    return this.#x(['/usr/bin/xclip', '-o', '-selection', 'clipboard']).out;
  }

  /** Names of the visible top-level windows whose names match `pattern`. */
  windows(pattern: string): string[] {
    const found = this.#x(['/usr/bin/xdotool', 'search', '--onlyvisible', '--name', pattern]);
    if (found.status !== 0) return [];
    return found.out
      .split('\n')
      .filter(Boolean)
      .map((id) => this.#x(['/usr/bin/xdotool', 'getwindowname', id]).out.trim());
  }

  /**
   * Names of every visible top-level window a program made on the display (the X server's own
   * windows, which have its resource base 0, are left out).
   */
  topLevelWindows(): string[] {
    const found = this.#x(['/usr/bin/xdotool', 'search', '--onlyvisible', '--maxdepth', '1', '--name', '.*']);
    if (found.status !== 0) return [];
    return found.out
      .split('\n')
      .filter((id) => id !== '' && Number(id) >= 0x200000)
      .map((id) => this.#x(['/usr/bin/xdotool', 'getwindowname', id]).out.trim());
  }

  async waitForWindow(pattern: string, present: boolean, timeoutMs = 15_000): Promise<string[]> {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const names = this.windows(pattern);
      if ((names.length > 0) === present) return names;
      if (Date.now() > end) throw new Error(`window "${pattern}" ${present ? 'never appeared' : 'never went away'}: ${names}`);
      await sleep(100);
    }
  }

  /** A PNG of the whole display in the artifacts folder. */
  screenshot(name: string): string {
    mkdirSync(this.artifacts, { recursive: true });
    const file = join(this.artifacts, `window-${name}.png`);
    const r = this.#x(['/usr/bin/import', '-display', this.#display, '-window', 'root', file]);
    if (r.status !== 0) throw new Error('screenshot failed');
    return file;
  }

  /** A secret of the launcher from the keyring of its private session (null when absent). */
  secret(name: string): string | null {
    const bus = readFileSync(join(this.root, 'bus'), 'utf8').trim();
    const r = spawnSync('secret-tool', ['lookup', 'application', 'tarnwick.twlauncher', 'name', name], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus },
      encoding: 'utf8'
    });
    return r.status === 0 ? r.stdout : null;
  }

  async close(): Promise<void> {
    // The launcher runs in a process group of its own (with the bus and the keyring, when there
    // are), so that all of it ends.
    const launcher = this.#launcher;
    if (launcher?.pid && launcher.exitCode === null && launcher.signalCode === null) {
      const exited = new Promise((resolve) => launcher.once('exit', resolve));
      const group = (signal: NodeJS.Signals) => {
        try {
          process.kill(-launcher.pid!, signal);
        } catch {
          // already gone
        }
      };
      group('SIGTERM');
      const timer = setTimeout(() => group('SIGKILL'), 10_000);
      await exited;
      clearTimeout(timer);
      group('SIGKILL'); // what the group's leader left behind (the keyring daemon)
    }
    const xvfb = this.#xvfb;
    if (xvfb && xvfb.exitCode === null && xvfb.signalCode === null) {
      const exited = new Promise((resolve) => xvfb.once('exit', resolve));
      xvfb.kill('SIGTERM');
      await exited;
    }
    this.#launcher = this.#xvfb = null;
    rmSync(this.root, { recursive: true, force: true });
  }
}
