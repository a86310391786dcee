// The browser tests: the page against the devhost (headless Debian chromium), and the launcher's
// own window under Xvfb. The programs and the page come from TW_DEVHOST, TW_LAUNCHER, TW_UI_DIR;
// screenshots and the traces of failed tests go under TW_E2E_ARTIFACTS (see e2e/devhost.ts).
//
//   npx playwright test                    every test
//   npx playwright test -g "servers:"      the tests whose name holds the text
//   npx playwright test --project window   only the real-window tests

import { join } from 'node:path';
import { defineConfig } from '@playwright/test';
import { readSettings } from './e2e/devhost.ts';

const { artifacts } = readSettings();

export default defineConfig({
  testDir: 'e2e',
  testMatch: '**/*.e2e.ts',
  outputDir: join(artifacts, 'results'),
  globalSetup: './e2e/global-setup.ts',
  timeout: 90_000,
  // A retry would hide a flaky test; .only left in a file would hide the rest.
  retries: 0,
  forbidOnly: true,
  // One test at a time. On two cores, two workers ran the suite faster, but the tests that time
  // a reaction (a cancel within a second, a download still running, a slow first page) then
  // failed in every run; a suite that runs once with no retries cannot afford that.
  workers: 1,
  reporter: [['list']],
  use: {
    browserName: 'chromium',
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--no-first-run', '--disable-quic'
      ]
    },
    // DOM snapshots per action, without the screencast: its frames take enough CPU to break the
    // tests that time a reaction.
    trace: { mode: 'retain-on-failure', screenshots: false },
    // A locator wait or a load gives up after 30 s, as the library's own default does; the
    // runner's default would wait out the whole test.
    actionTimeout: 30_000,
    navigationTimeout: 30_000
  },
  projects: [
    { name: 'devhost', testIgnore: 'window/**' },
    // The launcher's window: WebKit under Xvfb, driven through the X server.
    { name: 'window', testDir: 'e2e/window', workers: 1 }
  ]
});
