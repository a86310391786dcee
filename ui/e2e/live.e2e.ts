// Live figures, the kept list, the slot wait and server pins against the real devhost: a
// loopback directory, loopback game servers answering A2S on 127.0.0.0/8, and a Steam client
// that records its arguments and the configuration as it stood when it was started.
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { check, equal, eventually, protonPath, sleep } from './checks.ts';
import { type Devhost, steamWithGame } from './devhost.ts';
import { withSharedDevhosts } from './fixtures.ts';
import { startResponder } from './a2s.ts';
import { armSteam, directoryOf, installLibrary, MOD, recordingSteam, startRelay, steamArgs, type FakeServer } from './relay.ts';

// --- every watched server, live ---------------------------------------------------------------
const FAR = 1950; // on page 20 of the directory
const far = await startResponder('127.0.0.61', 'Far Page Twenty', 17);
const loud = await startResponder('127.0.0.62', 'Loud Relay', 25);
const silent = await startResponder('127.0.0.63', 'Silent Box', 9);
silent.silent = true;
const big = directoryOf(3000);
const answering = (i: number, r: typeof far, name: string, players: number): void => {
  big[i] = { ...big[i], name, ip: r.host, portQuery: r.port, players, maxPlayers: 64, status: 'online' };
};
answering(FAR, far, 'Far Page Twenty', 17);
answering(10, loud, 'Loud Relay', 20);
answering(11, silent, 'Silent Box', 9);
const bigRelay = await startRelay(big);

// --- the slot wait and pins ---------------------------------------------------------------------
const full = await startResponder('127.0.0.71', 'Full House', 64);
const quiet = await startResponder('127.0.0.72', 'Quiet Full', 64);
quiet.silent = true;
const openField = await startResponder('127.0.0.73', 'Open Field', 10);
const small: FakeServer[] = [
  { id: '701', name: 'Full House', ip: full.host, portQuery: full.port, port: 2001, players: 64, maxPlayers: 64, status: 'online' },
  { id: '702', name: 'Quiet Full', ip: quiet.host, portQuery: quiet.port, port: 2001, players: 64, maxPlayers: 64, status: 'online' },
  { id: '703', name: 'Open Field', ip: openField.host, portQuery: openField.port, port: 2001, players: 10, maxPlayers: 64, status: 'online' }
];
const smallRelay = await startRelay(small);
const STEAM = '.local/share/Steam/steam.sh';
const PROFILES = [
  { id: 'p1', name: 'ALPHA', description: '', mods: [], extraParams: '', createdAt: '2026-05-30T18:12:04+00:00', updatedAt: '2026-05-30T18:12:04+00:00' },
  {
    id: 'p2', name: 'NIGHT OPS', description: '', mods: [{ guid: MOD.current, name: 'Field Kitchen', version: null }], extraParams: '',
    createdAt: '2026-05-30T18:12:04+00:00', updatedAt: '2026-05-30T18:12:04+00:00'
  }
];
const hosts = withSharedDevhosts({
  bigHost: { files: recordingSteam(), args: ['--battlemetrics', bigRelay.url] },
  smallHost: {
    files: {
      ...recordingSteam(),
      // Also counts its starts and keeps the configuration as Steam found it.
      [STEAM]:
        '#!/bin/sh\necho x >> "$HOME/steam-starts"\ncp "$HOME/.config/TWLauncher/config.json" "$HOME/config-at-launch.json"\n' +
        recordingSteam()[STEAM].replace('#!/bin/sh\n', ''),
      '.config/TWLauncher/profiles.json': JSON.stringify(PROFILES, null, 2) + '\n'
    },
    args: ['--battlemetrics', smallRelay.url]
  }
});

const kicker = async (page: Page) => (await page.getByTestId('servers-kicker').textContent()) ?? '';
const detail = (page: Page) => page.getByRole('complementary', { name: 'Server detail' });
const rows = (page: Page) => page.locator('table.servers tbody tr');
const squash = (s: string) => s.replace(/\s+/g, ' ').trim();

async function setConfig(host: Devhost, change: Record<string, unknown>) {
  const state = (await host.invoke('get_app_state')).result as { config: Record<string, unknown> };
  const saved = await host.invoke('save_config', { config: { ...state.config, ...change } });
  if (!saved.ok) throw new Error(`save_config: ${saved.error}`);
}
const config = async (host: Devhost) => ((await host.invoke('get_app_state')).result as { config: Record<string, unknown> }).config;

/** When the kept list was saved (0 while there is none or it cannot be read). */
function savedAt(file: string): number {
  try {
    return JSON.parse(readFileSync(file, 'utf8')).savedAt;
  } catch {
    return 0;
  }
}

interface Helpers {
  /** Opens Servers and waits for a load whose kicker matches `fresh`. */
  openServers: (host: Devhost, fresh: RegExp) => Promise<Page>;
  /** Selects `name` on Servers of the small directory, with a library and a recording Steam. */
  selectIn: (name: string) => Promise<{ host: Devhost; page: Page; panel: ReturnType<typeof detail> }>;
}

const test = hosts.extend<Helpers>({
  openServers: async ({ open }, use) => {
    await use(async (host, fresh) => {
      const page = await open(host, { path: '/servers' });
      await eventually(async () => fresh.test(await kicker(page)), true, 'fresh load', 60_000);
      return page;
    });
  },
  selectIn: async ({ smallHost: host, openServers }, use) => {
    await use(async (name) => {
      await installLibrary(host);
      armSteam(host);
      for (const f of ['steam-argv', 'steam-starts', 'config-at-launch.json']) rmSync(join(host.home, f), { force: true });
      const page = await openServers(host, / · 3 servers · \d+ (s|min) ago$/);
      await rows(page).filter({ hasText: name }).click();
      await detail(page).getByRole('heading', { name }).waitFor();
      return { host, page, panel: detail(page) };
    });
  }
});

test('live: every watched server on Home and in Favourites — page 20 live, gone, disagreeing, silent', async ({ bigHost: host, open, shot, openServers }) => {
  await setConfig(host, { favorites: [big[FAR].id, 'ghost404', big[10].id, big[11].id] });
  const home = await open(host);
  const watched = home.getByRole('region', { name: 'Watched frequencies' });
  const items = watched.locator('li');
  await eventually(() => items.count(), 4, 'four watched rows', 20_000);
  const texts = async () => (await items.allInnerTexts()).map(squash).map((s) => s.replace(/ · \d+ (s|min)/, ' · AGE').replace(/ · \d+ms/, ''));
  equal(
    await texts(),
    ['Loud Relay live · AGE 25 / 64', 'Silent Box relay · AGE 9 / 64', 'Far Page Twenty live · AGE 17 / 64', 'Server ghost404 not on the relay ★'],
    'Home: first-page servers, then those fetched by id, each with whose figures they are'
  );
  check(bigRelay.requests.some((r) => r.path === `/servers/${big[FAR].id}`), 'the page-20 server was fetched by id');
  await shot(home, 'live-home');
  await watched.getByRole('button', { name: 'Unwatch Server ghost404' }).click();
  await eventually(() => items.count(), 3, 'unwatched row gone');
  equal((await config(host)).favorites, [big[FAR].id, big[10].id, big[11].id], 'favourites saved without it');
  await setConfig(host, { favorites: [big[FAR].id, 'ghost404', big[10].id, big[11].id] });

  const page = await openServers(host, / · 3000 servers · \d+ (s|min) ago$/);
  await page.getByRole('tab', { name: /^Favourites/ }).click();
  await eventually(() => rows(page).count(), 4, 'watched rows with the ones fetched by id', 20_000);
  const lines = async () => (await rows(page).locator('.line').allInnerTexts()).map(squash);
  await eventually(async () => (await lines()).some((l) => /live · \d+ s/.test(l)), true, 'live rows', 10_000);
  const byName = async (name: string) => squash(await rows(page).filter({ hasText: name }).innerText());
  check(/not on the relay/i.test(await byName('Server ghost404')), `gone row: ${await byName('Server ghost404')}`);
  check(/live · \d+ s[\s\S]*17\/64/.test(await byName('Far Page Twenty')), `page-20 row: ${await byName('Far Page Twenty')}`);
  check(/relay · \d+ (s|min)/.test(await byName('Silent Box')), `silent row: ${await byName('Silent Box')}`);
  await rows(page).filter({ hasText: 'Loud Relay' }).click();
  const panel = detail(page);
  await eventually(async () => squash(await panel.getByTestId('panel-source').innerText()).replace(/\d+ s/, 'N s'),
    'live · N s · version 1.3.0.42 · Relay says 20', 'disagreeing server in the panel');
  equal(squash(await panel.getByTestId('panel-players').innerText()), '25/64', 'the server\'s own count');
  await shot(page, 'live-servers-watched');
  await rows(page).filter({ hasText: 'Silent Box' }).click();
  await eventually(async () => /^relay · \d+ (s|min)/.test(squash(await panel.getByTestId('panel-source').innerText())), true, 'silent server in the panel', 10_000);
});

test('live: a second start shows the kept list before the directory answers; a cut file is ignored', async ({ bigHost: host, open, openServers }) => {
  const first = await openServers(host, / · 3000 servers · \d+ (s|min) ago$/);
  const file = join(host.home, '.cache/twlauncher/servers.json');
  await eventually(async () => { try { return JSON.parse(readFileSync(file, 'utf8')).servers.length; } catch { return 0; } }, 3000, 'list kept');
  await first.close();

  bigRelay.firstPageDelay = 3000;
  try {
    bigRelay.reset();
    const keptBefore = savedAt(file);
    const page = await open(host, { path: '/servers' });
    await eventually(async () => (await kicker(page)).replace(/\d+ (s|min) ago$/, 'AGE'), 'Cached list · AGE', 'kept list marked', 20_000);
    equal(bigRelay.answered, 0, 'directory pages answered when the kept list showed');
    await eventually(() => rows(page).count(), 250, 'kept rows drawn');
    await eventually(async () => / · 3000 servers · \d+ (s|min) ago$/.test(await kicker(page)), true, 'fresh list replaces it', 60_000);
    // The fresh list is kept in its turn; it must have landed before the file is cut.
    await eventually(async () => savedAt(file) > keptBefore, true, 'fresh list kept');
    await page.close();

    const whole = readFileSync(file, 'utf8');
    writeFileSync(file, whole.slice(0, whole.length / 2));
    bigRelay.reset();
    const again = await open(host, { path: '/servers' });
    // Until the directory's first page is out, the screen has nothing to show.
    while (bigRelay.answered === 0) {
      const text = await kicker(again);
      // Counted before it is sent: a text read while nothing was answered came from no list.
      if (bigRelay.answered === 0) equal(text, 'contacting the relay…', 'a cut file shows nothing');
      await sleep(100);
    }
    await eventually(async () => / · 3000 servers · \d+ (s|min) ago$/.test(await kicker(again)), true, 'fresh load', 60_000);
    await eventually(async () => { try { return JSON.parse(readFileSync(file, 'utf8')).servers.length; } catch { return 0; } }, 3000, 'cut file replaced');
  } finally {
    bigRelay.firstPageDelay = 0;
  }
});

const starts = (host: Devhost) => { try { return readFileSync(join(host.home, 'steam-starts'), 'utf8').split('\n').length - 1; } catch { return 0; } };

test('live: waiting for a slot joins once, as Play would, when the full server frees one', async ({ shot, selectIn }) => {
  full.players = 64;
  full.queries.length = 0;
  const { host, page, panel } = await selectIn('Full House');
  await panel.getByRole('button', { name: 'Wait for a slot' }).click();
  const status = panel.getByTestId('wait-status');
  await eventually(async () => /^Waiting for a slot — 64 \/ 64 · 0:0\d$/.test(squash(await status.innerText())), true, 'waiting line');
  await panel.getByRole('button', { name: 'Stop waiting' }).waitFor();
  await shot(page, 'live-waiting');
  await sleep(12_000);
  full.players = 63;
  await eventually(async () => starts(host), 1, 'Steam started', 15_000);
  await eventually(async () => steamArgs(host) !== null, true, 'arguments recorded');
  await page.getByRole('region', { name: 'Notifications' }).getByText('Slot open on Full House — joining', { exact: true }).waitFor();
  const waited = steamArgs(host);
  check(waited !== null && waited.includes('127.0.0.71:2001'), `joined the server (${waited})`);
  await sleep(6_000);
  equal(starts(host), 1, 'started once');

  rmSync(join(host.home, 'steam-argv'), { force: true });
  await panel.getByRole('button', { name: 'Play', exact: true }).click();
  await eventually(async () => starts(host), 2, 'Play started Steam');
  await eventually(async () => steamArgs(host) !== null, true, 'arguments recorded');
  equal(steamArgs(host), waited, 'the same arguments as Play');
});

test('live: "Stop waiting" ends the polling; a server silent for a minute ends the wait', async ({ selectIn }) => {
  full.players = 64;
  const { host, page, panel } = await selectIn('Full House');
  await panel.getByRole('button', { name: 'Wait for a slot' }).click();
  await eventually(async () => full.queries.length > 0, true, 'polled');
  await panel.getByRole('button', { name: 'Stop waiting' }).click();
  const asked = full.queries.length;
  await panel.getByRole('button', { name: 'Wait for a slot' }).waitFor();
  await sleep(7_000);
  equal(full.queries.length, asked, 'no query after stopping');

  await rows(page).filter({ hasText: 'Quiet Full' }).click();
  await panel.getByRole('heading', { name: 'Quiet Full' }).waitFor();
  await panel.getByRole('button', { name: 'Wait for a slot' }).click();
  await panel.getByTestId('wait-status').getByText('Quiet Full went quiet', { exact: true }).waitFor({ timeout: 75_000 });
  check(quiet.queries.length >= 12, `kept asking for the minute (${quiet.queries.length})`);
  equal(starts(host), 0, 'nothing launched');
});

test('live: a pin chosen in the panel is saved, activated before Steam starts, and counted on Profiles', async ({ selectIn }) => {
  const { host, page, panel } = await selectIn('Open Field');
  const choice = panel.getByRole('combobox', { name: 'Profile for this server' });
  equal(await choice.locator('option').allInnerTexts(), ['Active profile', 'ALPHA', 'NIGHT OPS'], 'choices');
  await choice.selectOption({ label: 'NIGHT OPS' });
  await eventually(async () => JSON.parse(readFileSync(join(host.home, '.config/TWLauncher/config.json'), 'utf8')).serverProfilePins, { '703': 'p2' }, 'pin in config.json');
  await panel.getByRole('button', { name: 'Play', exact: true }).click();
  await eventually(async () => starts(host), 1, 'Steam started');
  await eventually(async () => steamArgs(host) !== null, true, 'arguments recorded');
  const atLaunch = JSON.parse(readFileSync(join(host.home, 'config-at-launch.json'), 'utf8'));
  equal(atLaunch.activeProfileId, 'p2', 'the pinned profile was active when Steam started');
  const args = steamArgs(host)!;
  equal(args[args.indexOf('-addonsDir') + 1], protonPath(join(host.home, 'Library/profiles/p2/addons')), 'launched with the pinned profile\'s folder');
  check(existsSync(join(host.home, 'Library/profiles/p2/addons')), 'the pinned profile\'s folder made by its activation');

  await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Profiles' }).click();
  const meta = page.getByRole('article').filter({ hasText: 'NIGHT OPS' }).locator('.meta');
  await eventually(async () => /pinned to 1 server$/.test(((await meta.textContent()) ?? '').trim()), true, 'Profiles card counts the pin');
  await choiceReset(host);
});

/** Leaves the shared home without the pin for the tests after this one. */
async function choiceReset(host: Devhost) {
  await setConfig(host, { serverProfilePins: {}, activeProfileId: null });
}
