// The Home screen against the real devhost: a loopback directory, a fixture library, the watch
// list in the stored configuration, the last session in local storage, a recording Steam.
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { check, equal, eventually, sleep } from './checks.ts';
import { withSharedDevhosts } from './fixtures.ts';
import { armSteam, directoryOf, installLibrary, MIB, MOD, recordingSteam, setFavorites, startRelay, startWorkshop, steamArgs } from './relay.ts';

const relay = await startRelay(directoryOf(150));
const workshop = await startWorkshop({ [MOD.outdated]: 3 * MIB, [MOD.missing]: 5 * MIB });
const test = withSharedDevhosts({ shared: { files: recordingSteam(), args: ['--battlemetrics', relay.url, '--workshop', workshop] } });

const SESSION = {
  serverId: '501', serverName: 'Night Ops Everon', connect: '127.0.0.5:2001', scenario: 'Conflict - Everon', modCount: 4,
  profileId: null, profileName: null
};

/** Opens Home with `session` (or none) as the stored last session. */
function withSession(session: object | null) {
  return (page: Page) =>
    page.addInitScript((text) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      if (text) localStorage.setItem('tw.lastSession', text);
    }, session ? JSON.stringify(session) : '');
}

const cardTags = (page: Page) => page.locator('article.note .tag').allInnerTexts();

test('home: no last session — "First contact", and no directory request', async ({ shared: host, open, shot }) => {
  await setFavorites(host, []);
  relay.reset();
  const page = await open(host);
  const card = page.getByRole('region', { name: 'First contact' });
  await card.getByRole('heading', { name: 'Find a frequency' }).waitFor();
  await card
    .getByText('Nothing logged on this receiver. Scan the relay, pick a server, and the launcher remembers the rest — mods, versions, profile.')
    .waitFor();
  await page.getByText('No contact logged yet. The receiver is listening.', { exact: true }).waitFor();
  await page.getByText('No watched frequencies. Star a server to keep it on the dial.', { exact: true }).waitFor();
  await sleep(500);
  equal(relay.requests.length, 0, 'directory requests');
  equal((await cardTags(page)).map((s) => s.toUpperCase()), ['PRESET IMPORT'], 'Traffic without mods');
  await shot(page, 'home-first-contact');
  await card.getByRole('link', { name: 'Open servers' }).click();
  await page.getByRole('heading', { name: 'Servers', level: 1 }).waitFor();
});

test('home: last session with Rejoin and pre-flight, watched servers with counts and pings; Rejoin starts Steam', async ({ shared: host, open, shot }) => {
  await installLibrary(host, { broken: true });
  await setFavorites(host, ['504', '503', 'gone', '502', '501']);
  armSteam(host);
  rmSync(join(host.home, 'steam-argv'), { force: true });
  relay.reset();
  const at = new Date(Date.now() - 10 * 60_000).toISOString();
  const page = await open(host, { before: withSession({ ...SESSION, at }) });

  const card = page.getByRole('region', { name: 'Resume last session' });
  await card.getByRole('heading', { name: 'Night Ops Everon' }).waitFor();
  await card.getByText('127.0.0.5:2001 · Conflict - Everon · 4 mods', { exact: true }).waitFor();
  await card.getByText('Pre-flight: 1/4 current — 3 resolved in lobby', { exact: true }).waitFor({ timeout: 20_000 });
  await page.getByText('Last contact 10 min ago — Night Ops Everon. The frequency is still open.', { exact: true }).waitFor();

  const watched = page.getByRole('region', { name: 'Watched frequencies' });
  const items = watched.locator('li');
  await items.first().waitFor({ timeout: 20_000 });
  await eventually(() => items.count(), 5, 'every watched server, the one the relay lost too', 20_000);
  const read = async () =>
    (await items.allInnerTexts()).map((s) => s.replace(/\s+/g, ' ').trim().replace(/ · \d+ms$/, ' · Nms').replace(/relay · \d+ s/, 'relay · N s'));
  // No game server answers here: the figures are the relay's, and say so.
  equal(
    await read(),
    ['Night Ops Everon relay · N s 41 / 64 · Nms', 'Quiet Hollow relay · N s 0 / 64 · Nms', 'Dead Air no signal', 'Far Shore relay · N s 12 / 64', 'Server gone not on the relay ★'],
    'watched servers in page order, then the one fetched by id'
  );
  equal(
    await items.locator('.fig').evaluateAll((els) => els.map((e) => getComputedStyle(e).color)),
    ['rgb(159, 230, 242)', 'rgb(164, 181, 189)', 'rgb(201, 123, 112)', 'rgb(159, 230, 242)', 'rgb(201, 123, 112)'],
    'figure colours: busy, empty, no signal, busy, not on the relay'
  );
  equal(relay.requests.length, 3, 'one first page for the pre-flight, one for the watch list, one look-up by id');
  equal(relay.requests[2].path, '/servers/gone', 'the watched server off the first page asked by id');

  equal((await cardTags(page)).map((s) => s.toUpperCase()), ['MOD UPDATE', 'INTEGRITY', 'PRESET IMPORT'], 'Traffic with an update and a broken addon');
  const update = page.getByRole('article', { name: 'Mod update' });
  equal(
    (await update.locator('p').innerText()).replace(/\s+/g, ' ').trim(),
    'RHS Lite moved to 1.1.0. Cached alongside 1.0.0 — servers pick their own.',
    'update text'
  );
  await update.getByText('CACHE HOLDS 1.0.0, 1.1.0', { exact: true }).waitFor();
  await page.getByRole('article', { name: 'Integrity' }).getByText('1 addon failed checksum on last scan.', { exact: false }).waitFor();
  await shot(page, 'home-session');

  await card.getByRole('button', { name: 'Rejoin' }).click();
  await page.getByRole('region', { name: 'Notifications' }).getByText('Launching Night Ops Everon', { exact: true }).waitFor();
  const args = await (async () => {
    await eventually(async () => steamArgs(host) !== null, true, 'Steam started');
    return steamArgs(host)!;
  })();
  equal(args.slice(0, 4), ['-applaunch', '1874880', '-client', '127.0.0.5:2001'], 'Steam arguments');
  check(!args.includes('-addons'), `Rejoin sends no mods (${args})`);
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tw.lastSession') ?? 'null'));
  check(Date.parse(stored.at) > Date.parse(at), 'the session time moved on');
  equal(stored.serverId, '501', 'same server');
  await page.getByText('Last contact just now — Night Ops Everon. The frequency is still open.', { exact: true }).waitFor();
});

test('home: Traffic cards each under their condition; a session gone from the relay has no pre-flight line', async ({ shared: host, open }) => {
  const library = await installLibrary(host);
  rmSync(join(library, 'addons', `Broken_${MOD.broken}`), { recursive: true, force: true });
  await setFavorites(host, []);
  const page = await open(host, { before: withSession({ ...SESSION, serverId: 'gone', at: new Date().toISOString() }) });
  await page.getByRole('region', { name: 'Resume last session' }).getByRole('button', { name: 'Rejoin' }).waitFor();
  await page.getByText('No watched frequencies. Star a server to keep it on the dial.', { exact: true }).waitFor();
  equal(await page.getByText(/^Pre-flight:/).count(), 0, 'no pre-flight line');
  equal((await cardTags(page)).map((s) => s.toUpperCase()), ['MOD UPDATE', 'PRESET IMPORT', 'VERSION CACHE'], 'Traffic with an update only');
  await page
    .getByRole('article', { name: 'Version cache' })
    .getByText('1 mod held at multiple versions. Nothing re-downloads when a server lags behind.')
    .waitFor();
});
