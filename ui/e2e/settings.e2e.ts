// The Settings screen against the real devhost: what each control writes to the fixture home's
// config.json, the token reaching only the in-memory credential store, Detect via Steam without
// a game, the join-link files, and the built page outside the shell.
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import type { AddressInfo } from 'node:net';
import { extname, join } from 'node:path';
import type { Page, Request } from '@playwright/test';
import { check, equal, eventually, filesHolding, sleep } from './checks.ts';
import { type Devhost, VERSION } from './devhost.ts';
import { withSharedDevhosts } from './fixtures.ts';

const CONFIG = '.config/TWLauncher/config.json';
const OLD_GAME = '/srv/games/Arma Reforger';
const DESKTOP_ENTRY = '.local/share/applications/twlauncher-handler.desktop';
const MIMEAPPS = '.config/mimeapps.list';

// No Steam in this home: detection finds nothing, and the configured game path is the player's.
const hosts = withSharedDevhosts({
  host: {
    files: { [CONFIG]: JSON.stringify({ gamePath: OLD_GAME, launch: { extraParams: '-window' } }, null, 2) }
  }
});

const readConfig = (h: Devhost) => JSON.parse(readFileSync(join(h.home, CONFIG), 'utf8'));

async function secrets(h: Devhost): Promise<Record<string, string>> {
  const res = await fetch(`${h.origin}/api/secrets`, { headers: { Authorization: `Bearer ${h.token}` } });
  const reply = (await res.json()) as { ok: boolean; result: Record<string, string> };
  check(reply.ok, 'secrets readable');
  return reply.result;
}

/** Records the page's save_config calls with their time. */
function recordSaves(page: Page) {
  const saves: { at: number; config: Record<string, unknown> }[] = [];
  page.on('request', (r: Request) => {
    if (r.url().endsWith('/api/invoke/save_config')) saves.push({ at: Date.now(), config: JSON.parse(r.postData()!).config });
  });
  return saves;
}

const test = hosts.extend<{ openSettings: (h: Devhost) => Promise<Page> }>({
  openSettings: async ({ open }, use) => {
    await use(async (h) => {
      const page = await open(h, { path: '/settings' });
      await page.getByLabel('Game install', { exact: true }).waitFor();
      return page;
    });
  }
});

test('settings: quick typing in the token box saves once, to the credential store only; clearing removes it', async ({ settings, host: h, shot, openSettings }) => {
  const page = await openSettings(h);
  const saves = recordSaves(page);
  const box = page.getByLabel('BattleMetrics token — optional', { exact: true });
  equal(await box.getAttribute('type'), 'password', 'token masked');

  const token = 'bm-7f3a9c-personal-token';
  await box.pressSequentially(token, { delay: 60 });
  const lastKey = Date.now();
  await eventually(async () => saves.length, 1, 'one save after typing');
  const waited = saves[0].at - lastKey;
  check(waited >= 450 && waited < 1500, `saved about 600 ms after the last key (${waited} ms)`);
  equal(saves[0].config.battlemetricsToken, token, 'the saved token');
  await page.getByRole('status').filter({ hasText: 'SAVED ✓' }).waitFor();
  await shot(page, 'settings-token');
  await sleep(900);
  equal(saves.length, 1, 'still one save');

  equal((await secrets(h)).battlemetricsToken, token, 'token in the credential store');
  equal(readConfig(h).battlemetricsToken, null, 'config.json keeps null');
  equal(filesHolding(h.home, token), [], 'no file under the home holds the token');
  equal(await page.evaluate((tok) => JSON.stringify({ ...localStorage }).includes(tok), token), false, 'nor local storage');

  await box.fill('');
  await eventually(async () => saves.length, 2, 'a save after clearing');
  equal(saves[1].config.battlemetricsToken, null, 'cleared token saved as null');
  await eventually(async () => (await secrets(h)).battlemetricsToken ?? null, null, 'token removed from the store');
  const state = (await h.invoke('get_app_state')).result as { config: { battlemetricsToken: string | null } };
  equal(state.config.battlemetricsToken, null, 'token gone from memory');
});

test('settings: a cleared game path is stored as null, cleared parameters as ""', async ({ settings, host: h, shot, openSettings }) => {
  const page = await openSettings(h);
  const saves = recordSaves(page);
  const game = page.getByLabel('Game install', { exact: true });
  const params = page.getByLabel('Additional parameters', { exact: true });
  equal(await game.inputValue(), OLD_GAME, 'filled from the configuration');
  equal(await params.getAttribute('placeholder'), '-maxFPS 142', 'placeholder');

  await game.fill('');
  await params.fill('');
  await eventually(async () => saves.length, 1, 'both boxes saved together');
  await eventually(async () => [readConfig(h).gamePath, readConfig(h).launch.extraParams], [null, ''], 'config.json');
  await shot(page, 'settings-cleared');

  // Put the fixture back for the other tests.
  await game.fill(OLD_GAME);
  await params.fill('-window');
  await eventually(async () => [readConfig(h).gamePath, readConfig(h).launch.extraParams], [OLD_GAME, '-window'], 'restored');
});

test('settings: a switch saves at once and shows SAVED for two seconds', async ({ settings, host: h, shot, openSettings }) => {
  const page = await openSettings(h);
  const splash = page.getByRole('switch', { name: 'Skip splash screens' });
  const lamp = page.getByRole('switch', { name: 'Light a lamp — ember accent' });
  equal(await splash.getAttribute('aria-checked'), 'true', 'splash skipped by default');
  await splash.click();
  equal(await splash.getAttribute('aria-checked'), 'false', 'switched off');
  const saved = page.getByRole('status').filter({ hasText: 'SAVED ✓' });
  await saved.waitFor();
  equal(readConfig(h).launch.noSplash, false, 'written at once');
  await lamp.click();
  await eventually(async () => readConfig(h).lampMode, true, 'lamp written');
  await shot(page, 'settings');
  await saved.waitFor({ state: 'detached', timeout: 4000 });

  await splash.click();
  await lamp.click();
  await eventually(async () => [readConfig(h).launch.noSplash, readConfig(h).lampMode], [true, false], 'switched back');
});

test('settings: Controller layout On lays the desktop page out for a pad: no window buttons, 44 px controls', async ({ host: h, shot, openSettings }) => {
  const page = await openSettings(h);
  const layout = page.getByRole('radiogroup', { name: 'Controller layout' });
  equal(await layout.getByRole('radio', { name: 'Automatic' }).getAttribute('aria-checked'), 'true', 'automatic by default');
  const minimise = page.getByRole('button', { name: 'Minimise window' });
  await minimise.waitFor(); // outside Game Mode, Automatic is off
  await layout.getByRole('radio', { name: 'On' }).click();
  await eventually(async () => readConfig(h).controllerLayout, 'on', 'written');
  await minimise.waitFor({ state: 'detached' });
  // A switch keeps its look; its touch target is the area its ::before reaches around it.
  const heights = await page.locator('.cards button:visible, .cards input:visible').evaluateAll((els) =>
    els.map((el) => {
      const own = el.getBoundingClientRect().height;
      if (el.getAttribute('role') !== 'switch') return Math.round(own);
      const around = getComputedStyle(el, '::before');
      return Math.round(own - parseFloat(around.top) - parseFloat(around.bottom));
    })
  );
  check(heights.length > 5 && heights.every((h) => h >= 44), `every control 44 px or taller: ${heights}`);
  await shot(page, 'settings-controller-layout');
  await layout.getByRole('radio', { name: 'Off' }).click();
  await minimise.waitFor();
  equal(readConfig(h).controllerLayout, 'off', 'off written');
});

test('settings: a refused save says "Config not saved" and shows the values still in force', async ({ host: h, openSettings }) => {
  const page = await openSettings(h);
  // A folder where the save writes its temporary file: every write of config.json fails.
  const blocker = join(h.home, '.config/TWLauncher/config.json.tmp');
  mkdirSync(blocker, { recursive: true });
  try {
    const closeOnLaunch = page.getByRole('switch', { name: 'Close launcher when the game starts' });
    await closeOnLaunch.click();
    const toast = page.getByRole('region', { name: 'Notifications' }).locator('.toast.error').first();
    await toast.waitFor();
    equal((await toast.locator('.title').innerText()).toUpperCase(), 'CONFIG NOT SAVED', 'toast title');
    check((await toast.locator('.body').innerText()).startsWith('Could not write config: '), 'the write error');
    equal(await closeOnLaunch.getAttribute('aria-checked'), 'false', 'switch back to the saved state');
    equal(await page.getByRole('status').filter({ hasText: 'SAVED ✓' }).count(), 0, 'no SAVED mark');

    const params = page.getByLabel('Additional parameters', { exact: true });
    await params.fill('-nosound');
    await eventually(async () => params.inputValue(), '-window', 'box back to the saved parameters');
    equal(readConfig(h).launch.extraParams, '-window', 'file unchanged');
  } finally {
    rmSync(blocker, { recursive: true, force: true });
  }
});

test('settings: Detect via Steam without a game says "Game not found" and keeps the path on screen', async ({ host: h, openSettings }) => {
  const page = await openSettings(h);
  await page.getByRole('button', { name: 'Detect via Steam' }).click();
  const toast = page.getByRole('region', { name: 'Notifications' }).locator('.toast.error');
  await toast.waitFor();
  equal((await toast.locator('.title').innerText()).toUpperCase(), 'GAME NOT FOUND', 'toast title');
  equal(await toast.locator('.body').innerText(), 'No Arma Reforger install in any Steam library.', 'toast body');
  equal(await page.getByLabel('Game install', { exact: true }).inputValue(), OLD_GAME, 'old path kept');
  await page.getByText('No Steam profile found').waitFor();
});

test('settings: the join-link switch writes and removes the desktop entry and mimeapps.list; a refused write says so', async ({ host: h, openSettings }) => {
  const page = await openSettings(h);
  const links = page.getByRole('switch', { name: 'Register reforger join links' });
  equal(await links.getAttribute('aria-checked'), 'false', 'off at start');

  await links.click();
  await eventually(async () => links.getAttribute('aria-checked'), 'true', 'switched on');
  check(existsSync(join(h.home, DESKTOP_ENTRY)), 'desktop entry written');
  const mime = readFileSync(join(h.home, MIMEAPPS), 'utf8');
  check(mime.includes('x-scheme-handler/reforger=twlauncher-handler.desktop'), `mimeapps.list names the handler: ${mime}`);
  equal(readConfig(h).protocolRegistered, true, 'recorded');

  await links.click();
  await eventually(async () => links.getAttribute('aria-checked'), 'false', 'switched off');
  check(!existsSync(join(h.home, DESKTOP_ENTRY)), 'desktop entry removed');
  check(!readFileSync(join(h.home, MIMEAPPS), 'utf8').includes('twlauncher-handler'), 'mimeapps.list no longer names it');
  equal(readConfig(h).protocolRegistered, false, 'recorded off');

  // Where the applications folder should be there is a file: the entry cannot be written.
  const apps = join(h.home, '.local/share/applications');
  rmSync(apps, { recursive: true, force: true });
  writeFileSync(apps, 'not a folder');
  try {
    await links.click();
    const toast = page.getByRole('region', { name: 'Notifications' }).locator('.toast.error');
    await toast.waitFor();
    equal((await toast.locator('.title').innerText()).toUpperCase(), 'REGISTRY CHANGE FAILED', 'toast title');
    check((await toast.locator('.body').innerText()).startsWith('Registry write blocked ('), 'the command\'s message');
    equal(await links.getAttribute('aria-checked'), 'false', 'still off');
    equal(readConfig(h).protocolRegistered, false, 'nothing recorded');
  } finally {
    rmSync(apps, { force: true });
  }
});

test('settings: Browse is there in the shell, where a cancelled picker changes nothing', async ({ host: h, openSettings }) => {
  const page = await openSettings(h);
  const saves = recordSaves(page);
  // The devhost injects a shell whose folder picker always answers "cancelled".
  await page.getByRole('button', { name: 'Browse for the game install' }).click();
  await page.getByRole('button', { name: 'Browse for the mod library' }).click();
  await sleep(900);
  equal(await page.getByLabel('Game install', { exact: true }).inputValue(), OLD_GAME, 'game path unchanged');
  equal(saves.length, 0, 'nothing saved');
});

const MIME: Record<string, string> = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.json': 'application/json'
};

test('settings: outside the shell the built page says it cannot start, and offers no Browse', async ({ settings, open }) => {
  // The built page served as plain files, as in an ordinary browser: no shell is injected.
  const { uiDir } = settings;
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    const file = join(uiDir, path);
    const isFile = file.startsWith(uiDir) && existsSync(file) && statSync(file).isFile();
    const served = isFile ? file : join(uiDir, 'index.html');
    res.writeHead(200, { 'Content-Type': MIME[extname(served)] ?? 'application/octet-stream' });
    res.end(readFileSync(served));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    const plain = { pageUrl: (path = '/') => `${origin}${path}` } as unknown as Devhost;
    const page = await open(plain, { path: '/settings' });
    // The sample-data stub is for development builds only: nothing answers the built page here.
    await page.getByRole('heading', { name: 'The launcher could not start' }).waitFor();
    equal(await page.evaluate(() => window.__TW_SHELL__ === undefined), true, 'no shell');
    equal(await page.getByRole('button', { name: /Browse/ }).count(), 0, 'no Browse buttons');
  } finally {
    server.close();
  }
});

test('settings: a build without an update endpoint says so instead of "latest"', async ({ host: h, openSettings }) => {
  const page = await openSettings(h);
  const card = page.getByRole('region', { name: 'Updates' });
  await card.getByText('Updates are not set up in this build', { exact: true }).waitFor();
  equal(await card.getByText("You're on the latest signed build.").count(), 0, 'no claim to be the latest');
  // Nothing to check against: no button that could only ever answer "up to date".
  equal(await card.getByRole('button', { name: 'Check now' }).count(), 0, 'no Check now');
});
