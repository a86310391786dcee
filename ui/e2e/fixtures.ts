// The browser tests' fixtures: the run's settings, devhosts in fixture homes of their own (a fresh
// one per test, or one that a file's tests share in each worker), pages in Debian chromium whose
// console errors fail the test, screenshots in the artifacts folder, and the real launcher window.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { test as base, type BrowserContext, type Fixtures, type Page, type WorkerFixture } from '@playwright/test';
import { Devhost, readSettings, type Fixture, type Settings } from './devhost.ts';
import { RealWindow, type WindowFixture } from './window.ts';

export interface OpenOptions {
  path?: string;
  width?: number;
  height?: number;
  reducedMotion?: boolean;
  /** Runs before the page is loaded (to route requests, say). */
  before?: (page: Page) => Promise<unknown>;
}

export interface TestFixtures {
  /** Starts a devhost in a new fixture home; it stops, and its home goes, when the test ends. */
  devhost: (fixture?: Fixture) => Promise<Devhost>;
  /** Opens the devhost's page in a context of its own and waits for the frame. */
  open: (host: Devhost, options?: OpenOptions) => Promise<Page>;
  /** Saves a screenshot as `<artifacts>/<name>.png`. */
  shot: (page: Page, name: string) => Promise<void>;
  /** Runs `fn` when the test ends, passed or not (after its pages and devhosts close). */
  cleanup: (fn: () => Promise<void>) => void;
  /** Starts the launcher window under Xvfb, or skips the test when the launcher or X tools are missing. */
  realWindow: (fixture?: WindowFixture) => Promise<RealWindow>;
  started: Started;
}

export interface WorkerFixtures {
  settings: Settings;
}

/** What one test started, released in order when it ends; what went wrong meanwhile. */
class Started {
  contexts: BrowserContext[] = [];
  hosts: Devhost[] = [];
  cleanups: (() => Promise<void>)[] = [];
  problems: string[] = [];

  async release(): Promise<void> {
    for (const c of this.contexts) await c.close().catch(() => {});
    for (const h of this.hosts) await h.stop();
    for (const fn of this.cleanups.splice(0).reverse()) await fn().catch((e) => this.problems.push(`cleanup: ${e}`));
  }
}

export const test = base.extend<TestFixtures, WorkerFixtures>({
  settings: [async ({}, use) => use(readSettings()), { scope: 'worker' }],

  started: [
    async ({}, use) => {
      const started = new Started();
      await use(started);
      await started.release();
      // A blocked script, a refused font or a crash fails the test even when its checks passed.
      if (started.problems.length > 0) throw new Error(started.problems.join('\n'));
    },
    { box: true }
  ],

  devhost: async ({ settings, started }, use) => {
    await use(async (fixture = {}) => {
      const host = new Devhost(settings, fixture);
      started.hosts.push(host);
      await host.start();
      return host;
    });
  },

  open: async ({ browser, started }, use) => {
    await use(async (host, { path = '/', width = 1280, height = 800, reducedMotion = false, before } = {}) => {
      const context = await browser.newContext({
        viewport: { width, height },
        // Copy buttons write to the clipboard, and tests read it back.
        permissions: ['clipboard-read', 'clipboard-write'],
        reducedMotion: reducedMotion ? 'reduce' : 'no-preference'
      });
      started.contexts.push(context);
      const page = await context.newPage();
      page.on('console', (m) => m.type() === 'error' && started.problems.push(`console: ${m.text()}`));
      page.on('pageerror', (e) => started.problems.push(`page error: ${e.message}`));
      if (before) await before(page);
      await page.goto(host.pageUrl(path));
      await page.getByRole('navigation', { name: 'Main' }).waitFor();
      return page;
    });
  },

  shot: async ({ settings }, use) => {
    await use(async (page, name) => {
      mkdirSync(settings.artifacts, { recursive: true });
      await page.screenshot({ path: join(settings.artifacts, `${name}.png`) });
    });
  },

  cleanup: async ({ started }, use) => {
    await use((fn) => void started.cleanups.push(fn));
  },

  realWindow: async ({ settings, started }, use, testInfo) => {
    // Two windows at once on a small machine starve each other: the window project runs one at a time.
    if (testInfo.project.name !== 'window') throw new Error(`real-window tests belong in e2e/window/, not the ${testInfo.project.name} project`);
    await use((fixture = {}) =>
      RealWindow.open(settings, fixture, {
        skip(reason) {
          testInfo.skip(true, reason);
          throw new Error(reason); // not reached: skip ends the test
        },
        cleanup: (fn) => void started.cleanups.push(fn)
      })
    );
  }
});

/**
 * The fixtures with devhosts that a file's tests share, by name: each starts in a worker when a
 * test there first asks for it and stops when the worker ends. Tests that share one share its
 * fixture home too: each must leave it as it needs it, or not depend on what the others did.
 *
 *   const test = withSharedDevhosts({ shared: { files: steamWithGame() } });
 *   test('x', async ({ shared, open }) => { const page = await open(shared); ... });
 */
export function withSharedDevhosts<K extends string>(hosts: Record<K, Fixture>) {
  const fixtures: Record<string, [WorkerFixture<Devhost, WorkerFixtures>, { scope: 'worker' }]> = {};
  for (const [name, fixture] of Object.entries<Fixture>(hosts)) {
    fixtures[name] = [
      async ({ settings }, use) => {
        const host = new Devhost(settings, fixture);
        try {
          await host.start();
          await use(host);
        } finally {
          await host.stop();
        }
      },
      { scope: 'worker' }
    ];
  }
  return test.extend<{}, Record<K, Devhost>>(fixtures as Fixtures<{}, Record<K, Devhost>, TestFixtures, WorkerFixtures>);
}
