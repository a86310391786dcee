// The page from a gamepad alone: a stand-in pad (./pad.ts) played to the page drives it from the
// start to a launch and back, through the profiles and a dialog, with the button bar saying what
// each button does; held directions repeat at their pace; the pad does nothing while the page has
// no focus.
import type { Page } from '@playwright/test';
import { check, equal, eventually } from './checks.ts';
import { profilesFile } from './devhost.ts';
import { test } from './fixtures.ts';
import { installPad, TestPad } from './pad.ts';
import { armSteam, directoryOf, installLibrary, recordingSteam, startRelay, steamArgs } from './relay.ts';

const relay = await startRelay(directoryOf(300));
const fixture = {
  files: { ...recordingSteam(), ...profilesFile([{ id: 'prof-alpha', name: 'ALPHA' }, { id: 'prof-night', name: 'NIGHT OPS' }]) },
  args: ['--battlemetrics', relay.url]
};

/** What has the focus: its tag and accessible name or text. */
const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return 'body';
    const name = (el.getAttribute('aria-label') ?? el.textContent ?? '').replace(/\s+/g, ' ').trim().slice(0, 60);
    return `${el.tagName.toLowerCase()}:${name}`;
  });
const bar = (page: Page) => page.getByRole('region', { name: 'Controller buttons' });
const barText = async (page: Page) => ((await bar(page).innerText()) ?? '').replace(/\s+/g, ' ').trim();
const rowIndex = (page: Page) =>
  page.evaluate(() => [...document.querySelectorAll('table.servers tbody tr')].indexOf(document.activeElement as Element));
const inDialog = (page: Page) => page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));

async function loaded(page: Page) {
  await eventually(async () => / · 300 servers · /.test((await page.getByTestId('servers-kicker').textContent()) ?? ''), true, 'list loaded', 30_000);
}

test('pad: from Home to a launch and back, then a profile activated and a dialog opened and closed, with no key or click', async ({ devhost, open }) => {
  const host = await devhost(fixture);
  armSteam(host);
  await installLibrary(host);
  const page = await open(host, { before: installPad });
  const pad = new TestPad(page);
  await pad.connect();
  equal(await bar(page).count(), 0, 'no bar before the pad is used');

  // R1: the next screen in the sidebar's order.
  await pad.tap('r1');
  await page.waitForURL((u) => u.pathname === '/servers');
  await loaded(page);
  await bar(page).waitFor();
  check(await page.evaluate(() => document.documentElement.classList.contains('pad')), 'the plain focus ring is on');

  // Down from the heading, past the search box and the filters, into the list.
  for (let i = 0; i < 8 && (await rowIndex(page)) < 0; i++) await pad.tap('down');
  equal(await rowIndex(page), 0, 'the D-pad reaches the list at its first row');
  // The fullest servers come first: on a full one Y would wait for a slot, and the bar says so.
  const full = (i: number) => page.locator('table.servers tbody tr').nth(i).locator('.c-players').innerText().then((t) => /^(\d+)\/\1$/.test(t));
  check(await full(0), 'the first row is a full server');
  await eventually(() => barText(page), 'Ⓐ Select · Ⓑ Back · Ⓨ Wait for a slot · Ⓧ Watch', 'the bar on a full server');
  let at = 0;
  while (at < 40 && (await full(at))) {
    await pad.tap('down');
    at++;
  }
  equal(await rowIndex(page), at, `down to the first server with room (row ${at})`);
  // The bar names what each button does on a server's row.
  await eventually(() => barText(page), 'Ⓐ Select · Ⓑ Back · Ⓨ Play · Ⓧ Watch', 'the bar on a row');
  const row = page.locator('table.servers tbody tr').nth(at);
  const name = (await row.locator('.name').innerText()).trim();

  // X watches the focused row's server, and again unwatches it.
  await pad.tap('x');
  await eventually(() => row.getByRole('button', { name: `Unwatch ${name}` }).count(), 1, 'X watched the server');
  await pad.tap('b');
  equal(await rowIndex(page), at, 'B from the star goes back to its row');
  await eventually(() => barText(page), 'Ⓐ Select · Ⓑ Back · Ⓨ Play · Ⓧ Unwatch', 'the bar says X now unwatches');
  await pad.tap('x');
  await eventually(() => row.getByRole('button', { name: `Watch ${name}` }).count(), 1, 'X unwatched it');
  await pad.tap('b');

  // A selects the row; Y plays it.
  await pad.tap('a');
  equal(await row.getAttribute('aria-selected'), 'true', 'A selected the row');
  const panel = page.getByRole('complementary', { name: 'Server detail' });
  await panel.getByRole('heading', { name }).waitFor();
  const target = (await panel.locator('.target').innerText()).split(' · ')[0].trim();
  await pad.tap('y');
  await eventually(async () => steamArgs(host)?.slice(0, 4) ?? null, ['-applaunch', '1874880', '-client', target], 'Steam started for the server');
  equal(await focused(page), 'button:Play', 'Y went to Play');

  // B: out of the panel to the row it shows.
  await pad.tap('b');
  equal(await rowIndex(page), at, 'B leaves the panel for its row');
  // Y on a row that is not selected plays that row's server, not the one selected before.
  do await pad.tap('down');
  while ((await full(await rowIndex(page))) && (await rowIndex(page)) < 60);
  const other = page.locator('table.servers tbody tr').nth(await rowIndex(page));
  const otherName = (await other.locator('.name').innerText()).trim();
  equal(await other.getAttribute('aria-selected'), 'false', 'the next server with room is not selected');
  await pad.tap('y');
  await panel.getByRole('heading', { name: otherName }).waitFor();
  const otherTarget = (await panel.locator('.target').innerText()).split(' · ')[0].trim();
  check(otherTarget !== target, 'another server');
  await eventually(async () => steamArgs(host)?.[3] ?? null, otherTarget, 'Steam started for the row Y was pressed on');
  // B twice: to the row, then back to the screen before.
  await pad.tap('b');
  equal(await other.getAttribute('aria-selected'), 'true', 'B from Play lands on the selected row');
  check(await other.evaluate((r) => r === document.activeElement), 'the row has the focus');
  await pad.tap('b');
  await page.waitForURL((u) => u.pathname === '/');

  // R1 three times: Servers, Mods, Profiles.
  await pad.tap('r1', 3);
  await page.waitForURL((u) => u.pathname === '/profiles');
  await page.getByRole('heading', { level: 1, name: 'Profiles' }).waitFor();
  const night = page.getByRole('article', { name: 'NIGHT OPS' });
  // Down onto the cards, then right until the focus is on NIGHT OPS's card.
  for (let i = 0; i < 6 && !(await page.evaluate(() => !!document.activeElement?.closest('article'))); i++) await pad.tap('down');
  for (let i = 0; i < 8 && !(await night.evaluate((card) => card.contains(document.activeElement))); i++) await pad.tap('right');
  check(await night.evaluate((card) => card.contains(document.activeElement)), `the focus reached NIGHT OPS's card (${await focused(page)})`);
  await eventually(async () => (await barText(page)).includes('Ⓨ Activate · Ⓧ Edit'), true, 'the bar on a card');
  await pad.tap('y');
  await night.getByText('active', { exact: true }).waitFor();
  equal(await page.getByRole('article', { name: 'ALPHA' }).getByText('active', { exact: true }).count(), 0, 'only NIGHT OPS is active');

  // X edits the focused profile: a dialog; B closes it and the focus is back on the card.
  await pad.tap('x');
  const editor = page.getByRole('dialog');
  await editor.waitFor();
  await eventually(async () => (await barText(page)).startsWith('Ⓐ') || (await barText(page)).startsWith('Ⓑ Close'), true, 'the bar in the dialog');
  await pad.tap('b');
  await editor.waitFor({ state: 'detached' });
  check(await night.evaluate((card) => card.contains(document.activeElement)), `the focus is back on the card (${await focused(page)})`);

  // A opens a dialog ("+ New profile"), and the focus cannot leave it: not by any direction, nor L1 / R1.
  for (let i = 0; i < 8 && (await focused(page)) !== 'button:+ New profile'; i++) await pad.tap((await page.evaluate(() => !!document.activeElement?.closest('article'))) ? 'up' : 'right');
  equal(await focused(page), 'button:+ New profile', 'the focus reached "+ New profile"');
  await pad.tap('a');
  await editor.waitFor();
  const visited = new Set<string>();
  for (const dir of ['down', 'right', 'down', 'down', 'left', 'up', 'right', 'down', 'down', 'down', 'down', 'left', 'up', 'up', 'up', 'up', 'up', 'left'] as const) {
    await pad.tap(dir);
    visited.add(await focused(page));
    check(await inDialog(page), `the focus left the dialog after ${dir} (${await focused(page)})`);
  }
  check(visited.size >= 3, `the focus moved inside the dialog (${[...visited].join(' | ')})`);
  await pad.tap('r1');
  await pad.tap('l2');
  check(await inDialog(page), 'L1 / R1 and the triggers keep the focus in the dialog');
  equal(new URL(page.url()).pathname, '/profiles', 'no screen change under the dialog');
  await pad.tap('b');
  await editor.waitFor({ state: 'detached' });
  equal(await focused(page), 'button:+ New profile', 'B closed the dialog, and the focus is back where it was');
});

test('pad: a held direction moves at once, again after 400 ms, then every 80 ms; the left stick alike', async ({ devhost, open }) => {
  const host = await devhost(fixture);
  const page = await open(host, { path: '/servers', before: async (p) => (await installPad(p), await p.clock.install()) });
  await loaded(page);
  // From here on the page's time passes only as the test says, one 16 ms frame after another.
  await page.clock.pauseAt(Date.now() + 1000);
  const pad = new TestPad(page, (ms) => page.clock.runFor(ms));
  await pad.connect();
  for (let i = 0; i < 8 && (await rowIndex(page)) < 0; i++) await pad.tap('r2');
  equal(await rowIndex(page), 0, 'R2 brings the focus into the list');

  await page.evaluate(() => {
    const w = window as unknown as { moves: number[] };
    w.moves = [];
    document.addEventListener('focusin', () => w.moves.push(performance.now()));
  });
  const moves = async () => {
    const all = await page.evaluate(() => (window as unknown as { moves: number[] }).moves.splice(0));
    return all.map((t) => Math.round(t - all[0]));
  };
  await pad.hold('down', 700);
  equal(await moves(), [0, 400, 480, 560, 640], 'moves while Down is held 700 ms');
  equal(await rowIndex(page), 5, 'five rows down');
  await page.clock.runFor(500);
  equal((await moves()).length, 0, 'nothing once let go');

  await pad.axis(1, 0.9);
  await page.clock.runFor(500);
  await pad.axis(1, 0);
  await page.clock.runFor(100);
  equal(await moves(), [0, 400, 480], 'moves while the left stick is held down 500 ms');
  equal(await rowIndex(page), 8, 'three more rows');
  // A stick resting a little off centre does nothing.
  await pad.axis(1, 0.2);
  await page.clock.runFor(600);
  equal((await moves()).length, 0, 'a resting stick does not move');

  // The right stick scrolls the screen, at a pace set by how far it is pushed, and moves no focus.
  const top = () => page.locator('main').evaluate((m) => m.scrollTop);
  const from = await top();
  await pad.axis(3, 1);
  await page.clock.runFor(500);
  await pad.axis(3, 0);
  await page.clock.runFor(100);
  const full = (await top()) - from;
  await pad.axis(3, 0.5);
  await page.clock.runFor(500);
  await pad.axis(3, 0);
  await page.clock.runFor(100);
  const half = (await top()) - from - full;
  check(full > 400 && full < 1000, `half a second fully pushed scrolls most of a screen (${full} px)`);
  check(half > full * 0.35 && half < full * 0.65, `half pushed, half as far (${half} of ${full} px)`);
  equal((await moves()).length, 0, 'scrolling moved no focus');
});

test('pad: nothing happens while the page has no focus, and a mouse move hides the bar', async ({ devhost, open }) => {
  const host = await devhost(fixture);
  const page = await open(host, { path: '/servers', before: installPad });
  await loaded(page);
  const pad = new TestPad(page);
  await pad.connect();
  for (let i = 0; i < 8 && (await rowIndex(page)) < 0; i++) await pad.tap('down');
  equal(await rowIndex(page), 0, 'the list has the focus');
  await page.mouse.move(600, 400);
  await page.mouse.move(610, 405);
  await bar(page).waitFor({ state: 'detached' });

  // Another window takes the focus: the browser's own focus, not the test runner's stand-in for it.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  const other = await page.context().newPage();
  equal(await page.evaluate(() => document.hasFocus()), false, 'the page has no focus');
  await pad.tap('down', 3);
  await pad.tap('a');
  await pad.tap('r1');
  await pad.hold('down', 600);
  equal(await rowIndex(page), 0, 'no move');
  equal(await page.locator('table.servers tbody tr[aria-selected="true"]').count(), 0, 'no selection');
  equal(new URL(page.url()).pathname, '/servers', 'no screen change');
  equal(await bar(page).count(), 0, 'no bar');

  // Down held from before the focus came back does nothing until let go; a new press moves.
  await pad.set('down', 1);
  await page.waitForTimeout(100);
  await other.close();
  equal(await page.evaluate(() => document.hasFocus()), true, 'the focus is back');
  await page.waitForTimeout(600);
  equal(await rowIndex(page), 0, 'a press held over the focus change does not act');
  await pad.set('down', 0);
  await pad.tap('down');
  equal(await rowIndex(page), 1, 'with the focus back, the pad moves');
  await bar(page).waitFor();
});

test('pad: A opens a drop-down in place, Down chooses, A keeps the choice and B puts back the one it had', async ({ devhost, open }) => {
  const host = await devhost(fixture);
  const page = await open(host, { path: '/servers', before: installPad });
  await loaded(page);
  const pad = new TestPad(page);
  await pad.connect();
  // The first move of a page that has just started lands in the screen, not on the title bar.
  await pad.tap('down');
  equal(await focused(page), 'button:Direct connect', 'the first move goes to the screen\'s first control');
  for (let i = 0; i < 6 && (await focused(page)) !== 'input:Search servers'; i++) await pad.tap((await focused(page)).startsWith('select:') ? 'left' : 'down');
  await pad.tap('right');
  equal(await focused(page), 'select:Filter by map', `right of the search box (${await focused(page)})`);
  const map = page.getByRole('combobox', { name: 'Filter by map' });

  await pad.tap('a');
  await eventually(() => barText(page), 'Ⓐ Done · Ⓑ Cancel', 'the bar while choosing');
  await pad.tap('down');
  equal(await map.inputValue(), 'everon', 'Down chose the next map');
  await eventually(async () => (await page.locator('table.servers tbody tr').count()) < 250, true, 'the list follows the choice at once');
  await pad.tap('b');
  equal(await map.inputValue(), 'all', 'B put back the map it had');
  equal(await focused(page), 'select:Filter by map', 'the focus stays on the drop-down');
  // Closed again: Down moves the focus on instead of choosing.
  await pad.tap('a');
  await pad.tap('down', 2);
  await pad.tap('a');
  equal(await map.inputValue(), 'arland', 'two down and A keeps Arland');
  await pad.tap('down');
  check((await focused(page)) !== 'select:Filter by map', 'once closed, Down leaves the drop-down');
  equal(await map.inputValue(), 'arland', 'and the choice stays');
});
