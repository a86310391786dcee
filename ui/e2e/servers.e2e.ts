// The Servers screen against the real devhost, a loopback directory of 7,000 servers, a loopback
// workshop, a fixture library and a Steam client that records its arguments.
import type { Page } from '@playwright/test';
import { check, equal, eventually, protonPath, sleep } from './checks.ts';
import { type Devhost } from './devhost.ts';
import { withSharedDevhosts } from './fixtures.ts';
import { armSteam, directoryOf, installLibrary, MIB, MOD, recordingSteam, SPECIAL, startRelay, startWorkshop, steamArgs, type FakeServer } from './relay.ts';

const directory = directoryOf(7000);
const relay = await startRelay(directory);
const workshop = await startWorkshop({ [MOD.outdated]: 3 * MIB, [MOD.missing]: 5 * MIB });
const hosts = withSharedDevhosts({ shared: { files: recordingSteam(), args: ['--battlemetrics', relay.url, '--workshop', workshop] } });

const byId = (id: string) => SPECIAL.find((s) => s.id === id)!;
const loopback = (n: number, name: string): FakeServer => ({
  id: `p${n}`, name, ip: `127.0.0.${20 + n}`, port: 2001, players: n, maxPlayers: 64, status: 'online'
});
// 240.0.0.0/4 is reserved: no ping answers from there.
relay.lists.set('pingset', [
  loopback(1, 'Ping One'),
  { ...loopback(2, 'Ping Void A'), ip: '240.0.0.10' },
  loopback(3, 'Ping Three'),
  { ...loopback(4, 'Ping Dark'), status: 'offline' },
  loopback(5, 'Ping Five'),
  { ...loopback(6, 'Ping Void B'), ip: '240.0.0.11' },
  loopback(7, 'Ping Seven')
]);
relay.lists.set('modset', [byId('501'), byId('502'), byId('505')]);
relay.lists.set('slowpoke', [{ ...loopback(8, 'SLOWPOKE STALE') }]);
relay.lists.set('fresh', [{ ...loopback(9, 'FRESH ONE') }]);
relay.slow.set('slowpoke', 2500);

const rows = (page: Page) => page.locator('table.servers tbody tr');
const names = (page: Page) => page.locator('table.servers tbody tr .name').allInnerTexts();
const detail = (page: Page) => page.getByRole('complementary', { name: 'Server detail' });
const kicker = (page: Page) => page.getByTestId('servers-kicker');
/** The kicker as written (the style shows it in capitals). */
const kickerText = async (page: Page) => (await kicker(page).textContent()) ?? '';

const test = hosts.extend<{ openLoaded: (before?: (page: Page) => Promise<unknown>) => Promise<{ host: Devhost; page: Page }> }>({
  openLoaded: async ({ shared: host, open }, use) => {
    await use(async (before) => {
      const page = await open(host, { path: '/servers', before });
      await eventually(async () => / · 3000 servers · \d+ (s|min) ago$/.test(await kickerText(page)), true, 'full load', 60_000);
      return { host, page };
    });
  }
});

async function searchFor(page: Page, text: string, count: number) {
  await page.getByRole('searchbox', { name: 'Search servers' }).fill(text);
  await eventually(() => rows(page).count(), count, `rows for "${text}"`);
}

test('servers: 7,000 in the relay — 30 pages, 3000 counted, 250 rows and the "Showing" line', async ({ shared: host, open, shot }) => {
  relay.reset();
  const page = await open(host, { path: '/servers' });
  await eventually(async () => / · 3000 servers · \d+ (s|min) ago$/.test(await kickerText(page)), true, 'kicker after the load', 60_000);
  const live = directory.slice(0, 3000).filter((s) => s.status === 'online').length;
  equal((await kickerText(page)).replace(/ · \d+ (s|min) ago$/, ''), `${live} live · 3000 servers`, 'kicker');
  equal(relay.requests.length, 30, 'directory pages asked');
  equal(relay.requests[0].path, '/servers?filter[game]=reforger&page[size]=100', 'first request');
  check(relay.requests.slice(1).every((r, i) => r.path.endsWith(`page[key]=${i + 1}`)), 'later pages follow links.next');
  equal(await rows(page).count(), 250, 'rows drawn');
  await page.getByText('Showing 250 of 3000 — refine the search or filters to narrow it.', { exact: true }).waitFor();
  await page.getByText('3000 matches', { exact: true }).waitFor();
  await page.locator('aside .status').getByText(`RELAY: ${live} SERVERS LIVE`, { exact: true }).waitFor();
  equal((await page.getByRole('tab', { name: /^All/ }).textContent())?.replace(/\s+/g, ' ').trim(), 'All 3000', 'All tab count');
  // Sorted by players, most first.
  const players = await page.locator('table.servers tbody tr td:nth-child(4)').allInnerTexts();
  check(players[0] === '64/64', `busiest first (${players[0]})`);
  await detail(page).getByText('No selection').waitFor();
  await eventually(async () => (await page.locator('table.servers tbody tr td:nth-child(6)').first().innerText()) !== '…', true, 'pinged', 20_000);
  await shot(page, 'servers-7000');
});

test('servers: sorting by ping puts servers without a ping last, both ways', async ({ shot, openLoaded }) => {
  const { page } = await openLoaded();
  await searchFor(page, 'pingset', 7);
  const pings = () => page.locator('table.servers tbody tr td:nth-child(6)').allInnerTexts();
  await eventually(async () => (await pings()).includes('…'), false, 'all pinged', 20_000);
  const head = page.getByRole('button', { name: 'Ping', exact: true });
  for (const [dir, arrow] of [['descending', '▼'], ['ascending', '▲']]) {
    await head.click();
    equal(await page.locator('th', { has: head }).getAttribute('aria-sort'), dir, 'sort state');
    check((await head.innerText()).includes(arrow), `arrow ${arrow}`);
    const shown = await pings();
    const firstLost = shown.indexOf('lost');
    equal(shown.slice(firstLost), ['lost', 'lost', 'lost'], `${dir}: the three without a number come last (${shown})`);
    check(shown.slice(0, firstLost).every((p) => /^\d+$/.test(p)), `${dir}: numbers first (${shown})`);
  }
  await shot(page, 'servers-ping-sorted');
});

test('servers: quick typing starts one load after the last key; a stale load never shows', async ({ openLoaded }) => {
  const { page } = await openLoaded();
  // Page-side clocks: the last keystroke and each directory request as the page sends it.
  await page.evaluate(() => {
    const w = window as unknown as { lastKey: number; asked: number[] };
    w.asked = [];
    document.addEventListener('input', () => (w.lastKey = performance.now()), true);
    const send = window.fetch.bind(window);
    window.fetch = (input, init) => {
      if (String(input instanceof Request ? input.url : input).includes('/api/invoke/fetch_servers')) w.asked.push(performance.now());
      return send(input, init);
    };
  });
  relay.reset();
  const box = page.getByRole('searchbox', { name: 'Search servers' });
  await box.pressSequentially('relay 0001', { delay: 60 });
  await eventually(() => rows(page).count(), 10, 'search result rows');
  await sleep(500);
  equal(relay.requests.map((r) => r.search), ['relay 0001'], 'one load for the whole word');
  const [lastKey, asked] = await page.evaluate(() => {
    const w = window as unknown as { lastKey: number; asked: number[] };
    return [w.lastKey, w.asked] as const;
  });
  equal(asked.length, 1, 'directory requests sent by the page');
  check(asked[0] - lastKey >= 345, `the load waited 350 ms after the last key (${Math.round(asked[0] - lastKey)} ms)`);

  await page.evaluate(() => {
    const w = window as unknown as { stale: boolean };
    w.stale = false;
    new MutationObserver(() => {
      if (document.querySelector('table.servers')?.textContent?.includes('SLOWPOKE')) w.stale = true;
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await box.fill('slowpoke');
  await eventually(async () => relay.requests.some((r) => r.search === 'slowpoke'), true, 'slow load started');
  await box.fill('fresh');
  await eventually(() => names(page), ['FRESH ONE'], 'fresh rows');
  await sleep(3000); // the slow answer has come and gone
  equal(await names(page), ['FRESH ONE'], 'rows after the stale answer');
  equal(await page.evaluate(() => (window as unknown as { stale: boolean }).stale), false, 'stale rows ever drawn');
});

test('servers: a star whose save fails springs back with "Config not saved"; a saved one stays', async ({ openLoaded }) => {
  const { host, page } = await openLoaded();
  await searchFor(page, 'quiet hollow', 1);
  await page.route('**/api/invoke/save_config', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, error: 'Could not write config: disk full' }) })
  );
  const star = page.getByRole('button', { name: 'Watch Quiet Hollow' });
  await star.click();
  const toast = page.getByRole('region', { name: 'Notifications' }).locator('.toast.error');
  await toast.getByText('Config not saved').waitFor();
  equal((await toast.locator('.body').innerText()).trim(), 'Could not write config: disk full', 'toast body');
  equal([await star.getAttribute('aria-pressed'), await star.innerText()], ['false', '☆'], 'star after the failed save');

  await page.unroute('**/api/invoke/save_config');
  await star.click();
  const unwatch = page.getByRole('button', { name: 'Unwatch Quiet Hollow' });
  equal([await unwatch.getAttribute('aria-pressed'), await unwatch.innerText()], ['true', '★'], 'star after a save');
  await eventually(async () => ((await host.invoke('get_app_state')).result as { config: { favorites: string[] } }).config.favorites, ['502'], 'stored watch list');
  await page.getByRole('tab', { name: /^Favourites/ }).click();
  equal(await names(page), ['Quiet Hollow'], 'favourites tab');
  await unwatch.click();
  await page.getByText('No watched servers', { exact: true }).waitFor();
  await eventually(async () => ((await host.invoke('get_app_state')).result as { config: { favorites: string[] } }).config.favorites, [], 'watch list emptied');
});

test('servers: direct connect adds or selects, refuses a bad address; Enter submits, Escape closes', async ({ shot, openLoaded }) => {
  const { page } = await openLoaded();
  const open = page.getByRole('button', { name: 'Direct connect' });
  const dialog = page.getByRole('dialog', { name: 'Direct connect' });
  const address = dialog.getByLabel('Address — ip:port');

  await open.click();
  await dialog.getByText('Manual frequency').waitFor();
  equal(await address.getAttribute('placeholder'), '172.96.140.12:2001', 'placeholder');
  check(await address.evaluate((el) => el === document.activeElement), 'the address box has the focus');
  await shot(page, 'servers-direct-connect');
  await address.pressSequentially('127.0.0.77:2302');
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  const first = rows(page).first();
  equal(await first.locator('.name').innerText(), 'Direct — 127.0.0.77:2302', 'new entry on top');
  equal(await first.getAttribute('aria-selected'), 'true', 'and selected');
  await detail(page).getByRole('heading', { name: 'Direct — 127.0.0.77:2302' }).waitFor();
  check(await detail(page).getByRole('button', { name: 'Play' }).isEnabled(), 'a direct entry can be launched');

  await open.click();
  await address.fill('127.0.0.6:2001');
  await dialog.getByRole('button', { name: 'Tune in' }).click();
  await dialog.waitFor({ state: 'detached' });
  await detail(page).getByRole('heading', { name: 'Quiet Hollow' }).waitFor();
  equal((await names(page)).filter((n) => n.startsWith('Direct')).length, 1, 'no second direct entry');

  for (const bad of ['1.2.3.4', '1.2.3.4:5', '1.2.3.4:123456']) {
    await open.click();
    await address.fill(bad);
    await page.keyboard.press('Enter');
    const toast = page.getByRole('region', { name: 'Notifications' }).locator('.toast.error').last();
    await toast.getByText('Bad address').waitFor();
    equal((await toast.locator('.body').innerText()).trim(), 'Use the form ip:port — e.g. 172.96.140.12:2001', `toast for ${bad}`);
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    check(await open.evaluate((el) => el === document.activeElement), 'focus back on "Direct connect"');
  }
});

test('servers: "Running my mods" hides vanilla servers; the filters survive a reload', async ({ shared: host, openLoaded }) => {
  await installLibrary(host);
  const { page } = await openLoaded();
  await searchFor(page, 'modset', 3);
  const mods = page.getByRole('combobox', { name: 'Filter by mods' });
  for (const [label, expected] of [
    ['Running my mods', ['Kitchen Only']],
    ['Vanilla', ['Quiet Hollow']],
    ['Modded only', ['Night Ops Everon', 'Kitchen Only']]
  ] as [string, string[]][]) {
    await mods.selectOption({ label });
    equal(await names(page), expected, label);
  }
  await mods.selectOption({ label: 'Running my mods' });
  await page.reload();
  await eventually(() => names(page), ['Kitchen Only'], 'rows after a reload');
  equal(await mods.inputValue(), 'mine', 'mod filter after a reload');
  equal(await page.getByRole('searchbox', { name: 'Search servers' }).inputValue(), 'modset', 'search after a reload');
});

test('servers: a stored selection the load no longer returns is cleared; the stored sort is kept', async ({ openLoaded }) => {
  const { page } = await openLoaded((p) =>
    p.addInitScript(() => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('tw.servers.ui', JSON.stringify({ selectedId: 'gone-1', sortCol: 'name', sortDir: 'asc', tab: 'bogus' }));
      }
    })
  );
  await detail(page).getByText('No selection').waitFor();
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tw.servers.ui') ?? 'null'));
  equal([stored.selectedId, stored.sortCol, stored.sortDir, stored.tab], [null, 'name', 'asc', 'all'], 'stored memory');
  equal(await page.locator('th', { hasText: 'Server' }).getAttribute('aria-sort'), 'ascending', 'sorted by name');
});

test('servers: the panel of a partly installed server — pre-flight lines, bar, copy, Play, then Home', async ({ shared: host, shot, openLoaded }) => {
  const library = await installLibrary(host);
  armSteam(host);
  const { page } = await openLoaded();
  await searchFor(page, 'night ops everon', 1);
  await rows(page).first().click();
  const panel = detail(page);
  await panel.getByRole('heading', { name: 'Night Ops Everon' }).waitFor();
  await panel.getByText('127.0.0.5:2001 · Conflict - Everon', { exact: true }).waitFor();
  const lines = panel.getByRole('list', { name: 'Pre-flight' }).locator('li');
  await lines.first().waitFor({ timeout: 20_000 });
  // The quick answer may come first ("sizing…"); the lines settle on the workshop's sizes.
  await eventually(
    async () => (await lines.allInnerTexts()).map((s) => s.replace(/\s+/g, ' ').trim()),
    ['1 mod current OK', '1 update — game fetches in lobby ~3 MB', '1 held in cache, wrong version active RELINK', '1 not in library — fetched on join ~5 MB'],
    'pre-flight lines',
    20_000
  );
  const bar = panel.getByRole('progressbar', { name: 'Library ready' });
  equal(await bar.getAttribute('aria-valuenow'), '50', 'bar value');
  await eventually(() => bar.evaluate((el) => Math.round(((el.firstElementChild as HTMLElement).offsetWidth / (el as HTMLElement).offsetWidth) * 100)), 50, 'bar width');
  await eventually(async () => /^\d+$/.test((await panel.getByTestId('panel-ping').innerText()).trim()), true, 'panel ping', 10_000);
  equal((await panel.locator('.link').innerText()).trim(), 'reforger://join/127.0.0.5:2001', 'join link');
  await shot(page, 'servers-detail');

  await panel.getByRole('button', { name: 'Copy join link' }).click();
  const notes = page.getByRole('region', { name: 'Notifications' });
  await notes.getByText('Join link copied').waitFor();
  equal(await page.evaluate(() => navigator.clipboard.readText()), 'reforger://join/127.0.0.5:2001', 'clipboard');

  await panel.getByRole('button', { name: 'Play' }).click();
  // One line naming the server; the command line only behind "Show command", selectable there.
  const launched = notes.locator('.toast.ok').filter({ hasText: 'Launching Night Ops Everon' });
  await launched.waitFor();
  equal(await launched.locator('pre').count(), 0, 'command hidden at first');
  const more = launched.getByRole('button', { name: 'Show command' });
  equal(await more.getAttribute('aria-expanded'), 'false', 'toggle closed');
  await more.click();
  const command = launched.locator('pre');
  check((await command.innerText()).includes('-applaunch 1874880 -client 127.0.0.5:2001'), 'the command behind the toggle');
  equal(await command.evaluate((el) => getComputedStyle(el).userSelect), 'text', 'command selectable');
  await eventually(async () => steamArgs(host)?.slice(0, 8) ?? null, [
    '-applaunch', '1874880', '-client', '127.0.0.5:2001', '-addons',
    `${MOD.current},${MOD.cached},${MOD.outdated},${MOD.missing}`, '-addonDownloadDir', protonPath(`${library}/addons`)
  ], 'Steam arguments');
  const session = await page.evaluate(() => JSON.parse(localStorage.getItem('tw.lastSession') ?? 'null'));
  equal(
    [session.serverId, session.serverName, session.connect, session.scenario, session.modCount, session.profileId, session.profileName],
    ['501', 'Night Ops Everon', '127.0.0.5:2001', 'Conflict - Everon', 4, null, null],
    'last session'
  );

  await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Signal' }).click();
  const card = page.getByRole('region', { name: 'Resume last session' });
  await card.getByRole('heading', { name: 'Night Ops Everon' }).waitFor();
  await card.getByRole('button', { name: 'Rejoin' }).waitFor();
  await page.getByText('Last contact just now — Night Ops Everon. The frequency is still open.', { exact: true }).waitFor();
  await card.getByText('Pre-flight: 1/4 current — 3 resolved in lobby', { exact: true }).waitFor({ timeout: 20_000 });
});

test('servers: keyboard — tabs and chips by Tab, rows by Enter and Space', async ({ openLoaded }) => {
  const { page } = await openLoaded();
  const box = page.getByRole('searchbox', { name: 'Search servers' });
  await box.focus();
  await page.keyboard.press('Shift+Tab');
  const favourites = page.getByRole('tab', { name: /^Favourites/ });
  check(await favourites.evaluate((el) => el === document.activeElement), 'Favourites tab reached by Tab');
  await page.keyboard.press('Enter');
  equal(await favourites.getAttribute('aria-selected'), 'true', 'Favourites chosen');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Space');
  equal(await page.getByRole('tab', { name: /^All/ }).getAttribute('aria-selected'), 'true', 'All chosen again');

  await box.focus();
  for (const name of ['Filter by map', 'Filter by platform', 'Filter by mods']) {
    await page.keyboard.press('Tab');
    check(await page.getByRole('combobox', { name }).evaluate((el) => el === document.activeElement), `${name} reached`);
  }
  for (const chip of ['Hide empty', 'Hide full', 'Hide passworded']) {
    await page.keyboard.press('Tab');
    check(await page.getByRole('button', { name: chip }).evaluate((el) => el === document.activeElement), `${chip} reached`);
  }
  await page.keyboard.press('Space');
  equal(await page.getByRole('button', { name: 'Hide passworded' }).getAttribute('aria-pressed'), 'true', 'chip lit by Space');
  await page.keyboard.press('Space');

  await rows(page).nth(0).focus();
  await page.keyboard.press('Enter');
  equal(await rows(page).nth(0).getAttribute('aria-selected'), 'true', 'Enter selects');
  await rows(page).nth(1).focus();
  await page.keyboard.press('Space');
  equal(await rows(page).nth(1).getAttribute('aria-selected'), 'true', 'Space selects');
  const second = await rows(page).nth(1).locator('.name').innerText();
  await detail(page).getByRole('heading', { name: second }).waitFor();
});

test('servers: with the relay silent the list says so, and Rescan asks again', async ({ devhost, open, shot }) => {
  const down = await startRelay([]);
  const host = await devhost({ args: ['--battlemetrics', `${down.url}/gone`] });
  const page = await open(host, { path: '/servers' });
  const empty = page.getByText('No signal from relay', { exact: true });
  await empty.waitFor({ timeout: 20_000 });
  await page.getByText('No signal from BattleMetrics relay (HTTP 404)', { exact: true }).waitFor();
  equal(await kickerText(page), '0 live · 0 servers', 'kicker');
  await shot(page, 'servers-relay-down');
  const asked = down.requests.length;
  await page.getByRole('main').getByRole('button', { name: 'Rescan' }).last().click();
  await eventually(async () => down.requests.length, asked + 1, 'asked again');
  await empty.waitFor();
});
