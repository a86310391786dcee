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
  // Two cores: two devhost tests at a time (each a devhost and a chromium page), and the windows
  // (WebKit under Xvfb, much heavier) one at a time.
  workers: 2,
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
    trace: 'retain-on-failure'
  },
  projects: [
    { name: 'devhost', testIgnore: 'window/**' },
    { name: 'window', testDir: 'e2e/window', workers: 1 }
  ]
});
