// Reaching things from the keyboard, and keeping Play within reach: the walk from the sidebar to a
// launched server, each screen change landing on its heading at the top, lists and tables as one
// Tab stop moved through with the arrow and page keys, the detail panel's actions in view and
// clear of notifications, and the panel's plain states (no Steam, a password).
import type { Page } from '@playwright/test';
import { check, equal, eventually } from './checks.ts';
import { steamWithGame } from './devhost.ts';
import { withSharedDevhosts } from './fixtures.ts';
import { armSteam, directoryOf, installLibrary, recordingSteam, startRelay, steamArgs, type FakeServer } from './relay.ts';
import { ADDONS } from './screens.ts';

const relay = await startRelay(directoryOf(500));
const full: FakeServer = { id: '901', name: 'Packed House', ip: '127.0.0.31', port: 2001, players: 64, maxPlayers: 64, status: 'online' };
const locked: FakeServer = { id: '902', name: 'Locked Gate', ip: '127.0.0.32', port: 2001, players: 5, maxPlayers: 64, status: 'online', password: true };
relay.lists.set('states', [full, locked]);

// Forty mods in the game's addons folder, as a player who has joined a few modded servers has.
const manyMods: Record<string, string> = {};
for (let i = 0; i < 40; i++) {
  const guid = `CC${String(i).padStart(14, '0')}`;
  manyMods[`${ADDONS}/Mod${i}_${guid}/meta`] = JSON.stringify({ meta: { id: guid, name: `Pack ${i}`, versions: [{ version: '1.0.0' }] } });
}

const test = withSharedDevhosts({
  steam: { files: { ...recordingSteam(), ...manyMods }, args: ['--battlemetrics', relay.url] },
  // No Steam in this home at all.
  bare: { args: ['--battlemetrics', relay.url] }
});

const rows = (page: Page) => page.locator('table.servers tbody tr');
const panel = (page: Page) => page.getByRole('complementary', { name: 'Server detail' });
const nav = (page: Page) => page.getByRole('navigation', { name: 'Main' });

/** What has the focus: its role-ish tag and its accessible name or text. */
const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return 'body';
    const name = (el.getAttribute('aria-label') ?? el.textContent ?? '').replace(/\s+/g, ' ').trim().slice(0, 60);
    return `${el.tagName.toLowerCase()}:${name}`;
  });

async function loaded(page: Page) {
  await eventually(async () => / · 500 servers · /.test((await page.getByTestId('servers-kicker').textContent()) ?? ''), true, 'list loaded', 30_000);
}

test('keyboard: Servers → search → a row → Play in at most 8 key presses', async ({ steam, open }) => {
  armSteam(steam);
  await installLibrary(steam);
  const page = await open(steam);
  // The walk starts on the sidebar's Servers entry; the search text is typed, not counted.
  await nav(page).getByRole('link', { name: 'Servers', exact: true }).focus();
  let presses = 0;
  const press = async (key: string) => {
    presses++;
    await page.keyboard.press(key);
  };
  await press('Enter');
  await page.waitForURL((u) => u.pathname === '/servers');
  await press('/');
  equal(await focused(page), 'input:Search servers', '"/" focuses the search box');
  await page.keyboard.type('Kitchen');
  await eventually(() => rows(page).locator('.name').allInnerTexts(), ['Kitchen Only'], 'search result');
  await press('ArrowDown');
  check((await focused(page)).startsWith('tr:'), `Down from the search box reaches the list (${await focused(page)})`);
  await press('Enter');
  await panel(page).getByRole('heading', { name: 'Kitchen Only' }).waitFor();
  while ((await focused(page)) !== 'button:Play' && presses < 8) await press('Tab');
  equal(await focused(page), 'button:Play', 'Tab reaches Play');
  await press('Enter');
  await eventually(async () => steamArgs(steam)?.slice(0, 4) ?? null, ['-applaunch', '1874880', '-client', '127.0.0.8:2001'], 'Steam started for the server');
  check(presses <= 8, `${presses} key presses`);
});

test('keyboard: every screen change focuses its heading at the top, and Shift+Tab moves from there', async ({ steam, open }) => {
  const page = await open(steam);
  const main = page.locator('main');
  const screens = [['Servers', 'Servers'], ['Mods', 'Mods'], ['Profiles', 'Profiles'], ['Diagnostics', 'Diagnostics'], ['Settings', 'Settings'], ['Signal', 'Signal']];
  for (const [link, heading] of screens) {
    // The screen left behind was scrolled down.
    await main.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await nav(page).getByRole('link', { name: link, exact: true }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { level: 1, name: heading }).waitFor();
    equal(await focused(page), `h1:${heading}`, `${link}: the heading has the focus`);
    equal(await main.evaluate((el) => el.scrollTop), 0, `${link}: at the top`);
    await page.keyboard.press('Shift+Tab');
    const back = await focused(page);
    check(back !== 'body' && back !== `h1:${heading}`, `${link}: Shift+Tab moved (to ${back})`);
    await page.keyboard.press('Tab');
    check((await focused(page)) !== 'body', `${link}: Tab moves on`);
  }
});

test('keyboard: the server list is one Tab stop that the arrow, page and edge keys move through', async ({ steam, open }) => {
  const page = await open(steam, { path: '/servers' });
  await loaded(page);
  const index = () => page.evaluate(() => [...document.querySelectorAll('table.servers tbody tr')].indexOf(document.activeElement as Element));
  const box = page.getByRole('searchbox', { name: 'Search servers' });
  await box.focus();
  await page.keyboard.press('ArrowDown');
  equal(await index(), 0, 'first row');
  equal(await rows(page).evaluateAll((all) => all.filter((r) => r.getAttribute('tabindex') === '0').length), 1, 'one row in the Tab order');
  for (const [key, want] of [['ArrowDown', 1], ['ArrowDown', 2], ['ArrowUp', 1], ['End', 249], ['Home', 0]] as const) {
    await page.keyboard.press(key);
    equal(await index(), want, `after ${key}`);
  }
  await page.keyboard.press('PageDown');
  const paged = await index();
  check(paged > 3, `Page Down moves a page (to ${paged})`);
  await page.keyboard.press('PageUp');
  equal(await index(), 0, 'Page Up back to the first row');

  // The star of the focused row by Right, back to the row by Left; neither is a Tab stop.
  await page.keyboard.press('ArrowDown');
  const name = (await rows(page).nth(1).locator('.name').innerText()).trim();
  await page.keyboard.press('ArrowRight');
  equal(await focused(page), `button:Watch ${name}`, 'Right reaches the star');
  await page.keyboard.press('ArrowLeft');
  equal(await index(), 1, 'Left returns to the row');

  // Tab leaves the list in one step and Shift+Tab comes back to the same row.
  await page.keyboard.press('Tab');
  equal(await index(), -1, 'Tab leaves the list');
  await page.keyboard.press('Shift+Tab');
  equal(await index(), 1, 'Shift+Tab returns to the row it left');
});

test('keyboard: the installed mods table is one Tab stop before the workshop search', async ({ devhost, open }) => {
  const host = await devhost({ files: { ...steamWithGame(), ...manyMods } });
  const page = await open(host);
  await nav(page).getByRole('link', { name: 'Mods', exact: true }).click();
  await page.locator('table.mods tbody tr').nth(39).waitFor();
  equal(await focused(page), 'h1:Mods', 'the heading has the focus');
  const search = page.getByRole('searchbox', { name: 'Search workshop' });
  let stops = 0;
  let inTable = 0;
  const seen: string[] = [];
  while (!(await search.evaluate((el) => el === document.activeElement)) && stops < 60) {
    await page.keyboard.press('Tab');
    stops++;
    seen.push(await focused(page));
    if (await page.evaluate(() => !!document.activeElement?.closest('table.mods'))) inTable++;
  }
  check(stops < 60, 'Tab reaches the workshop search');
  equal(inTable, 1, 'the table of 40 mods costs one Tab stop');
  check(stops <= 12, `${stops} Tab stops from the heading to the workshop search: ${seen.join(' | ')}`);
  // Inside it, the arrows go from mod to mod and Right onto the mod's switch.
  await page.locator('table.mods tbody tr').first().focus();
  await page.keyboard.press('End');
  check((await page.evaluate(() => document.activeElement?.textContent ?? '')).includes('Pack'), 'End reaches a mod row');
  await page.keyboard.press('ArrowRight');
  equal(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'switch', 'Right reaches the switch');
});

/** The box of `el`'s element on screen. */
const boxOf = (page: Page, selector: string) =>
  page.locator(selector).evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON() as { left: number; top: number; right: number; bottom: number }));

for (const [width, height] of [[1080, 700], [1280, 800]] as const) {
  test(`servers: at ${width}×${height} Play and "Copy join link" stay in view with three toasts shown, and no toast covers them`, async ({ steam, open, shot }) => {
    await installLibrary(steam);
    const page = await open(steam, { path: '/servers', width, height });
    await loaded(page);
    // The panel where it first stands (the list at its top), with a full pre-flight report.
    await page.getByRole('searchbox', { name: 'Search servers' }).fill('Night Ops');
    await eventually(() => rows(page).count(), 1, 'one row');
    await rows(page).first().click();
    const p = panel(page);
    await p.getByText('not in library — fetched on join', { exact: false }).waitFor();
    for (let i = 0; i < 3; i++) await p.getByRole('button', { name: 'Copy join link' }).click();
    await eventually(() => page.locator('.toast').count(), 3, 'three toasts');
    const check_ = async (when: string) => {
      const [actions] = await boxOf(page, 'aside .go');
      check(actions.top >= 0 && actions.bottom <= height && actions.right <= width, `${when}: actions inside the viewport (${JSON.stringify(actions)})`);
      for (const t of await boxOf(page, '.toast')) {
        const overlap = t.left < actions.right && t.right > actions.left && t.top < actions.bottom && t.bottom > actions.top;
        check(!overlap, `${when}: a toast covers the actions (${JSON.stringify(t)})`);
      }
    };
    await check_('at the top');
    await shot(page, `servers-panel-toasts-${width}x${height}`);
    // Far down the whole list the panel keeps its actions in view.
    await page.getByRole('searchbox', { name: 'Search servers' }).fill('');
    await eventually(() => rows(page).count(), 250, 'the whole list again');
    await page.locator('main').evaluate((el) => (el.scrollTop = 4000));
    await check_('scrolled down');
  });
}

test('servers: a passworded server says the game asks for it; without Steam the panel offers no start and Home says what to do', async ({ steam, bare, open, shot }) => {
  const withSteam = await open(steam, { path: '/servers' });
  await loaded(withSteam);
  await withSteam.getByRole('searchbox', { name: 'Search servers' }).fill('states');
  await eventually(() => rows(withSteam).count(), 2, 'two servers');
  await rows(withSteam).filter({ hasText: 'Locked Gate' }).click();
  await panel(withSteam).getByText('Password required — the game asks for it when you join', { exact: true }).waitFor();
  check(await panel(withSteam).getByRole('button', { name: 'Play' }).isEnabled(), 'a password does not stop Play');

  const page = await open(bare, { path: '/servers' });
  await loaded(page);
  await page.getByRole('searchbox', { name: 'Search servers' }).fill('states');
  await eventually(() => rows(page).count(), 2, 'two servers');
  for (const name of ['Packed House', 'Locked Gate']) {
    await rows(page).filter({ hasText: name }).click();
    const p = panel(page);
    await p.getByRole('heading', { name }).waitFor();
    await p.getByText('Steam was not found — install it or choose its folder in Settings', { exact: true }).waitFor();
    check(await p.getByRole('button', { name: 'Play' }).isDisabled(), `${name}: Play disabled`);
    equal(await p.getByRole('button', { name: 'Wait for a slot' }).count(), 0, `${name}: no slot wait`);
    check(await p.getByRole('button', { name: 'Copy join link' }).isEnabled(), `${name}: the link can still be copied`);
  }
  await shot(page, 'servers-panel-no-steam');
  await nav(page).getByRole('link', { name: 'Signal', exact: true }).click();
  const notice = page.getByRole('status', { name: 'Steam not found' });
  await notice.getByText('Steam was not found — install it or choose its folder in Settings', { exact: true }).waitFor();
  await shot(page, 'home-no-steam');
  await notice.getByRole('link', { name: 'Open Settings' }).click();
  await page.getByRole('heading', { level: 1, name: 'Settings' }).waitFor();
});

test('focus model: the moves a gamepad would drive — move, page, edge, activate, back and the screen actions', async ({ steam, open }) => {
  const page = await open(steam, { path: '/servers' });
  await loaded(page);
  const call = (fn: string, ...args: unknown[]) =>
    page.evaluate(
      ([fn, args]) => (window as unknown as { __TW_FOCUS__: Record<string, (...a: unknown[]) => boolean> }).__TW_FOCUS__[fn as string](...(args as unknown[])),
      [fn, args] as const
    );
  const index = () => page.evaluate(() => [...document.querySelectorAll('table.servers tbody tr')].indexOf(document.activeElement as Element));

  equal(await call('focusSearch'), true, 'the search box found');
  equal(await focused(page), 'input:Search servers', 'search focused');
  // Down from the search box goes by position, past the filter row, into the list.
  let steps = 0;
  while ((await index()) < 0 && steps++ < 6) await call('move', 'down');
  equal(await index(), 0, 'moving down reaches the list at its first row');
  await call('move', 'down');
  equal(await index(), 1, 'down inside the list');
  await call('page', 1);
  check((await index()) > 2, 'a page down');
  await call('edge', 'end');
  equal(await index(), 249, 'the end');
  await call('edge', 'start');
  equal(await index(), 0, 'the start');
  await call('move', 'right');
  check((await focused(page)).startsWith('button:Watch '), 'right onto the row star');
  equal(await call('back'), true, 'back from the star');
  equal(await index(), 0, 'back on the row');
  equal(await call('activate'), true, 'activate the row');
  equal(await rows(page).nth(0).getAttribute('aria-selected'), 'true', 'activating a row selects it');
  equal(await call('move', 'up'), true, 'up from the first row leaves the list');
  check((await index()) < 0, 'out of the list upward');

  // X: the second action watches the selected server (from outside the list: the panel's own
  // button); B closes a dialog, and says when there was nothing to close.
  equal(await call('action', 'second'), true, 'the second action found');
  await panel(page).getByRole('button', { name: 'Stop watching this server' }).waitFor();
  equal(await rows(page).nth(0).getByRole('button', { name: /^Unwatch / }).count(), 1, 'the selected row is watched');
  await page.getByRole('button', { name: 'Direct connect' }).click();
  await page.getByRole('dialog', { name: 'Direct connect' }).waitFor();
  equal(await call('back'), true, 'back closes the dialog');
  await page.getByRole('dialog', { name: 'Direct connect' }).waitFor({ state: 'detached' });
  await page.getByRole('heading', { level: 1, name: 'Servers' }).evaluate((h) => (h.setAttribute('tabindex', '-1'), (h as HTMLElement).focus()));
  equal(await call('back'), false, 'nothing to step back from');
});
