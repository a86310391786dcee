// The Diagnostics screen against the real devhost: log sessions in the Proton Documents of the
// fixture's Steam library, each crash card variant, the BattlEye row read from disk, the report
// bundle read back with unzip, and the screen's failures.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { check, equal } from './checks.ts';
import { type Devhost, steamWithGame } from './devhost.ts';
import { withSharedDevhosts } from './fixtures.ts';
import { PROTON_LOGS as LOGS, sessionName } from './game-logs.ts';

const STEAM = '.local/share/Steam';
const GAME = `${STEAM}/steamapps/common/Arma Reforger`;
const CORRUPT = 'Pattern matches addon corruption — run Repair in Mods.';
const MEMORY = 'Out of memory — close background apps or check available RAM/pagefile.';

type Files = Record<string, string>;

/** Replaces the logs folder with these sessions (name → files). */
function layLogs(host: Devhost, sessions: Record<string, Files>): void {
  const logs = join(host.home, LOGS);
  rmSync(logs, { recursive: true, force: true });
  for (const [name, files] of Object.entries(sessions)) {
    mkdirSync(join(logs, name), { recursive: true });
    for (const [file, text] of Object.entries(files)) writeFileSync(join(logs, name, file), text);
  }
}

const clean = sessionName(1);
const corrupt = sessionName(5);
const memory = sessionName(30);
const marker = sessionName(50);
const tooOld = sessionName(24 * 9);

const corruptFiles: Files = {
  'crash.log': '==========\n  Access violation at 0x0000DEAD  \n',
  'error.log': 'addon 59727DAE failed to load\n\nfile CORRUPT: data.pak\n',
  'console.log': Array.from({ length: 12 }, (_, i) => `console line ${i + 1}`).join('\n') + '\n'
};
const memoryFiles: Files = { 'crash.log': 'Fatal: allocation failed\n', 'console.log': 'loading world\nOut Of Memory\n' };
const markerFiles: Files = { 'crash.log': '*****\n' };

const test = withSharedDevhosts({
  host: {
    files: {
      ...steamWithGame(),
      [`${GAME}/BattlEye/BEClient_x64.so`]: 'be',
      [`${LOGS}/.keep`]: '',
      'Downloads/.keep': ''
    }
  }
}).extend<{ openDiagnostics: (h: Devhost) => Promise<Page> }>({
  openDiagnostics: async ({ open }, use) => {
    await use(async (h) => {
      const page = await open(h, { path: '/diagnostics' });
      await page.getByRole('heading', { name: 'Diagnostics', level: 1 }).waitFor();
      await page.getByRole('status', { name: 'Reading logs' }).waitFor({ state: 'detached' });
      return page;
    });
  }
});

const crashCard = (page: Page) => page.locator('section.crash');
const envValue = (page: Page, label: string) =>
  page.locator('.env .row').filter({ has: page.locator('dt', { hasText: label }) }).locator('dd');

test('diagnostics: the sessions of the week with their tags, and the corruption crash leading to Mods', async ({ host: h, shot, openDiagnostics }) => {
  layLogs(h, {
    [clean]: { 'console.log': 'clean\n' },
    [corrupt]: corruptFiles,
    [memory]: memoryFiles,
    [marker]: markerFiles,
    [tooOld]: { 'crash.log': 'ancient crash\n' }
  });
  // As a player's Detect via Steam does: the configured game path is the one Steam knows.
  equal((await h.invoke('detect_steam')).ok, true, 'detection');
  const page = await openDiagnostics(h);

  const rows = page.getByRole('table', { name: 'Recent sessions' }).locator('tbody tr');
  equal(await rows.count(), 4, 'sessions of the last 7 days');
  equal(await rows.locator('td:nth-child(2)').allInnerTexts(), [clean, corrupt, memory, marker], 'newest first');
  equal(await rows.locator('td:nth-child(4)').allInnerTexts(), ['CLEAN EXIT', 'CRASH', 'CRASH', 'CRASH'], 'outcome tags');

  const card = crashCard(page);
  const title = (await card.getByRole('heading').innerText()).trim();
  check(/^LAST CRASH — \d\d [A-Z][a-z]{2} \d\d:\d\d$/i.test(title), `crash label: ${title}`);
  await card.getByText('Access violation at 0x0000DEAD', { exact: true }).waitFor();
  const context = card.getByText(CORRUPT, { exact: true });
  equal(await context.evaluate((el) => el.classList.contains('hot')), true, 'corruption context highlighted');
  equal(await card.getByRole('group', { name: 'Error lines' }).locator('.line').allInnerTexts(),
    ['addon 59727DAE failed to load', 'file CORRUPT: data.pak'], 'error lines');

  const toggle = card.getByRole('button', { name: /console\.log tail — 12 lines/ });
  equal(await toggle.getAttribute('aria-expanded'), 'false', 'tail closed at start');
  equal((await toggle.innerText()).trim(), '▸ console.log tail — 12 lines', 'closed label');
  await toggle.click();
  equal(await toggle.getAttribute('aria-expanded'), 'true', 'tail open');
  equal((await toggle.innerText()).trim(), '▾ console.log tail — 12 lines', 'open label');
  const tail = page.locator('#console-tail');
  check((await tail.innerText()).includes('console line 12'), 'tail lines shown');
  check((await tail.evaluate((el) => el.getBoundingClientRect().height)) <= 180, 'tail at most 180 px high');

  equal(await envValue(page, 'Game build').innerText(), '18423117', 'game build');
  equal(await envValue(page, 'BattlEye').innerText(), 'OK', 'BattlEye folder present');
  const install = envValue(page, 'Install').locator('.path');
  const installTitle = await install.getAttribute('title');
  check(installTitle!.endsWith('/steamapps/common/Arma Reforger'), `install title is the full path: ${installTitle}`);
  const shown = await install.innerText();
  check(shown.startsWith('…') && installTitle!.endsWith(shown.slice(1)), `install cut at the start: ${shown}`);
  check((await install.evaluate((el) => el.getBoundingClientRect().width)) <= 250, 'install fits 250 px');
  await shot(page, 'diagnostics-corruption');

  await card.getByRole('button', { name: 'Open Mods — quarantine & repair' }).click();
  await page.waitForURL(/\/mods\?|\/mods$/);
});

test('diagnostics: the memory crash is explained without highlight or link; BattlEye missing is red', async ({ host: h, shot, openDiagnostics }) => {
  layLogs(h, { [clean]: { 'console.log': 'clean\n' }, [memory]: memoryFiles, [marker]: markerFiles });
  const battlEye = join(h.home, GAME, 'BattlEye');
  rmSync(battlEye, { recursive: true, force: true });
  try {
    const page = await openDiagnostics(h);
    const card = crashCard(page);
    await card.getByText('Fatal: allocation failed', { exact: true }).waitFor();
    const context = card.getByText(MEMORY, { exact: true });
    equal(await context.evaluate((el) => el.classList.contains('hot')), false, 'memory context not highlighted');
    equal(await card.getByRole('button', { name: /Open Mods/ }).count(), 0, 'no Mods link');
    equal(await card.getByRole('group', { name: 'Error lines' }).count(), 0, 'no error box without error lines');
    await card.getByRole('button', { name: '▸ console.log tail — 2 lines' }).waitFor();

    const be = envValue(page, 'BattlEye');
    equal(await be.innerText(), 'missing', 'BattlEye folder absent');
    equal(await be.evaluate((el) => getComputedStyle(el).color), 'rgb(201, 123, 112)', 'missing in red');
    await shot(page, 'diagnostics-memory');
  } finally {
    mkdirSync(battlEye, { recursive: true });
  }
});

test('diagnostics: a bare crash marker shows only the red label; a clean week says so', async ({ host: h, shot, openDiagnostics }) => {
  layLogs(h, { [clean]: { 'console.log': 'clean\n' }, [marker]: markerFiles });
  let page = await openDiagnostics(h);
  let card = crashCard(page);
  await card.getByRole('heading', { name: /Last crash — / }).waitFor();
  equal(await card.locator('p, .box, button').count(), 0, 'nothing but the label');
  equal(await card.evaluate((el) => getComputedStyle(el).borderTopColor), 'rgb(58, 37, 32)', 'dark red border');

  layLogs(h, { [clean]: { 'console.log': 'clean\n' }, [sessionName(3)]: { 'console.log': 'again\n', 'crash.log': '' }, [tooOld]: markerFiles });
  page = await openDiagnostics(h);
  card = crashCard(page);
  equal((await card.getByRole('heading').innerText()).trim().toUpperCase(), 'LAST CRASH', 'plain label');
  await card.getByText('No crash markers in the last 7 days. The engine exited cleanly every session.').waitFor();
  const tags = page.getByRole('table', { name: 'Recent sessions' }).locator('tbody td:nth-child(4)');
  equal(await tags.allInnerTexts(), ['CLEAN EXIT', 'CLEAN EXIT'], 'an empty crash.log is a clean exit');
  await shot(page, 'diagnostics-clean');

  layLogs(h, {});
  page = await openDiagnostics(h);
  await page.getByText('No engine logs found. Launch the game once and they appear here.').waitFor();
});

test('diagnostics: Export writes the bundle to Downloads and says where; without Downloads or Desktop it fails', async ({ host: h, shot, openDiagnostics }) => {
  layLogs(h, { [corrupt]: corruptFiles, [clean]: { 'console.log': 'clean\n' } });
  const page = await openDiagnostics(h);
  await page.getByRole('button', { name: 'Export report bundle' }).click();
  const toast = page.getByRole('region', { name: 'Notifications' }).locator('.toast.ok');
  await toast.waitFor();
  equal((await toast.locator('.title').innerText()).toUpperCase(), 'BUNDLE EXPORTED', 'toast title');
  const path = (await toast.locator('.body').innerText()).trim();
  check(path.startsWith(join(h.home, 'Downloads', 'TWLauncher-diagnostics-')) && path.endsWith('.zip'), `bundle path: ${path}`);
  check(existsSync(path), 'bundle written');
  const listed = execFileSync('unzip', ['-Z1', path], { encoding: 'utf8' }).trim().split('\n');
  equal(listed, [
    'config.json', `${clean}/console.log`,
    `${corrupt}/console.log`, `${corrupt}/crash.log`, `${corrupt}/error.log`
  ], 'bundle entries');
  equal(execFileSync('unzip', ['-p', path, `${corrupt}/error.log`], { encoding: 'utf8' }), corruptFiles['error.log'], 'a log byte for byte');
  await shot(page, 'diagnostics-exported');

  rmSync(join(h.home, 'Downloads'), { recursive: true, force: true });
  try {
    await page.getByRole('button', { name: 'Export report bundle' }).click();
    const failed = page.getByRole('region', { name: 'Notifications' }).locator('.toast.error');
    await failed.waitFor();
    equal((await failed.locator('.title').innerText()).toUpperCase(), 'EXPORT FAILED', 'failure title');
    equal(await failed.locator('.body').innerText(), 'No Downloads or Desktop folder found.', 'failure message');
  } finally {
    mkdirSync(join(h.home, 'Downloads'), { recursive: true });
  }
});

test('diagnostics: logs that cannot be read show "Logs unreadable" with the reason', async ({ devhost, shot, openDiagnostics }) => {
  // Without a home folder there is no Documents folder, so the game's logs cannot be found.
  const h = await devhost({ env: { HOME: '' } });
  const page = await openDiagnostics(h);
  await page.getByText('Logs unreadable').waitFor();
  await page.getByText('No Documents folder on this system.').waitFor();
  equal(await page.getByRole('table').count(), 0, 'nothing else');
  equal(await page.locator('section.crash').count(), 0, 'no crash card');
  await shot(page, 'diagnostics-unreadable');
});
