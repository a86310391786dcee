// The list screens as a player meets them, against the real devhost: the storage card measuring
// a library of known size against its disk, the crash's console tail opening at its end, and the
// Servers screen at the window's minimum width, from the keyboard and with a pre-flight that fails.
import { join } from 'node:path';
import { check, equal } from './checks.ts';
import { steamWithGame } from './devhost.ts';
import { withSharedDevhosts } from './fixtures.ts';
import { PROTON_LOGS as LOGS, sessionName } from './game-logs.ts';
import { directoryOf, installLibrary, startRelay } from './relay.ts';
import { addonFiles, put, setLibrary, type ModSpec } from './screens.ts';

const MB = 1024 * 1024;
const mod = (n: number, name: string, mb: number): ModSpec => ({
  dir: `Mod${n}_AB00000000000${n.toString().padStart(3, '0')}`, guid: `AB00000000000${n.toString().padStart(3, '0')}`,
  name, version: '1.0.0', sizeBytes: mb * MB
});
const MODS = [mod(1, 'Heavy Armour', 900), mod(2, 'Everon Maps', 300), mod(3, 'Radio Pack', 120), mod(4, 'Hats', 20), mod(5, 'Boots', 10)];

// The Servers tests share one devhost on a small loopback directory, with one server of the
// game's largest size, whose figures are the widest a row shows.
const relay = await startRelay([
  ...directoryOf(39),
  { id: '599', name: 'Full Company', ip: '127.0.0.9', port: 2001, players: 127, maxPlayers: 128, status: 'online', scenarioName: 'Conflict - Everon' }
]);
const test = withSharedDevhosts({ servers: { files: steamWithGame(), args: ['--battlemetrics', relay.url] } });

test('mods: the storage card splits the library into its largest mods, the rest and the cache, against the free space', async ({ devhost, open, shot }) => {
  const h = await devhost({ files: Object.assign({}, ...MODS.map(addonFiles)) });
  await setLibrary(h, join(h.home, 'Library'));
  // An older version held only by the cache: 3000 bytes that no installed addon shares.
  put(h, `Library/cache/mods/${MODS[0].guid}/0.9.0/data.pak`, 'x'.repeat(3000));
  const space = (await h.invoke('library_space')).result as { freeBytes: number; cacheBytes: number };
  equal(space.cacheBytes, 3000, 'the cache counts its own file');

  const page = await open(h, { path: '/mods' });
  const bar = page.getByRole('img', { name: /^Storage: / });
  await bar.waitFor();
  const label = (await bar.getAttribute('aria-label'))!;
  check(
    label.startsWith('Storage: Heavy Armour 900 MB, Everon Maps 300 MB, Radio Pack 120 MB, 2 other mods 30 MB, Version cache 3 KB, Free on this disk '),
    `the bar names its parts and sizes: ${label}`
  );
  const card = page.locator('.card.storage');
  await card.getByText(/^\d.* free on this disk$/).waitFor();
  check(!(await card.innerText()).includes('46'), 'no fixed figure');

  // Each part's width is its share of library plus free space. The disk's free space moves while
  // other programs write, so the free share is held between a reading before and one after.
  const widths = await card.locator('.part').evaluateAll((els) => els.map((el) => parseFloat((el as HTMLElement).style.width)));
  const freeAfter = ((await h.invoke('library_space')).result as { freeBytes: number }).freeBytes;
  equal(widths.length, 6, 'five parts and the free space');
  const share = (bytes: number, free: number) => (bytes * 100) / (1350 * MB + 3000 + free);
  const [low, high] = [Math.min(space.freeBytes, freeAfter), Math.max(space.freeBytes, freeAfter)];
  check(widths[0] <= share(900 * MB, low) + 0.01 && widths[0] >= share(900 * MB, high) - 0.01, `Heavy Armour's share: ${widths[0]}`);
  check(Math.abs(widths[0] / widths[1] - 3) < 0.01, `Heavy Armour is three times Everon Maps: ${widths[0]} / ${widths[1]}`);
  check(widths[5] >= share(low, low) - 0.01 && widths[5] <= share(high, high) + 0.01, `the free share: ${widths[5]}`);

  // The size of a part shows on keyboard focus too.
  await card.locator('.part').first().focus();
  const tip = await card.locator('.part').first().evaluate((el) => getComputedStyle(el, '::after').content);
  equal(tip, '"Heavy Armour — 900 MB"', 'the focused part says its size');
  await shot(page, 'mods-storage-card');
});

test('diagnostics: the console tail of a crash opens at its last line', async ({ devhost, open, shot }) => {
  // A session of an hour ago, named in local time as the game names it.
  const session = `${LOGS}/${sessionName(1)}`;
  const h = await devhost({
    files: {
      ...steamWithGame(),
      [`${session}/crash.log`]: 'Access violation\n',
      [`${session}/console.log`]: Array.from({ length: 55 }, (_, i) => `console line ${i + 1}`).join('\n') + '\n'
    }
  });
  const page = await open(h, { path: '/diagnostics' });
  const toggle = page.getByRole('button', { name: /console\.log tail — 40 lines/ });
  await toggle.click();
  const tail = page.locator('#console-tail');
  await tail.waitFor();
  const [top, height, scrollHeight] = await tail.evaluate((el) => [el.scrollTop, el.clientHeight, el.scrollHeight]);
  check(scrollHeight > height, 'the tail is taller than its box');
  check(top + height >= scrollHeight - 1, `scrolled to the end (${top} + ${height} of ${scrollHeight})`);
  await shot(page, 'diagnostics-tail-end');
});

test('servers: at the minimum width names keep 200 px and player counts show whole; tabs move by arrows; the selected row is announced', async ({ servers: h, open, shot }) => {
  await installLibrary(h);
  const page = await open(h, { path: '/servers', width: 1080, height: 700 });
  const grid = page.getByRole('grid', { name: 'Servers' });
  await grid.getByRole('row').nth(5).waitFor();
  const nameWidth = await grid.locator('thead th.c-name').evaluate((el) => el.getBoundingClientRect().width);
  check(nameWidth >= 200, `server names get ${nameWidth} px`);
  check(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), 'no sideways overflow');
  await grid.getByRole('row', { name: /Full Company/ }).waitFor();
  const cut = await grid.locator('td').evaluateAll((cells) =>
    cells.filter((c) => /^\d+\/\d+$/.test(c.textContent!.trim()) && c.scrollWidth > c.clientWidth).map((c) => c.textContent));
  equal(cut, [], 'no player count is cut short');
  await shot(page, 'servers-1080');

  const all = page.getByRole('tab', { name: /^All/ });
  const favourites = page.getByRole('tab', { name: /^Favourites/ });
  equal(await all.getAttribute('aria-controls'), 'server-list', 'the tab names its panel');
  await page.getByRole('tabpanel').waitFor();
  await all.focus();
  await page.keyboard.press('ArrowRight');
  equal([await favourites.getAttribute('aria-selected'), await favourites.evaluate((el) => el === document.activeElement)], ['true', true], 'ArrowRight');
  await page.keyboard.press('ArrowRight'); // wraps round
  equal(await all.getAttribute('aria-selected'), 'true', 'ArrowRight wraps to All');
  await page.keyboard.press('ArrowLeft');
  equal(await favourites.getAttribute('aria-selected'), 'true', 'ArrowLeft');
  await page.keyboard.press('Home');
  equal(await all.getAttribute('aria-selected'), 'true', 'Home');

  await grid.getByRole('row', { name: /Quiet Hollow/ }).click();
  const selected = grid.getByRole('row', { selected: true });
  equal(await selected.count(), 1, 'one row announced as selected');
  check((await selected.innerText()).includes('Quiet Hollow'), 'the selected row is the clicked server');
});

test('servers: a failed pre-flight says so with the reason, and Retry runs it again', async ({ servers: h, open, shot }) => {
  let refused = 0;
  const page = await open(h, {
    path: '/servers',
    before: (p) => p.route('**/api/invoke/preflight', async (route) => {
      // The quick answer (known sizes only) goes through; the full check is refused once.
      if (JSON.parse(route.request().postData() ?? '{}').lookUpSizes === false) return route.continue();
      if (refused++ > 0) return route.continue();
      await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: false, error: 'Library folder unreadable (Permission denied)' }) });
    })
  });
  await page.getByRole('grid', { name: 'Servers' }).getByRole('row', { name: /Night Ops Everon/ }).click();
  const panel = page.getByRole('complementary', { name: 'Server detail' });
  const failed = panel.getByRole('alert');
  await failed.getByText('Pre-flight failed', { exact: true }).waitFor();
  await failed.getByText('Library folder unreadable (Permission denied)').waitFor();
  await shot(page, 'servers-preflight-failed');
  await failed.getByRole('button', { name: 'Retry' }).click();
  await panel.getByRole('list', { name: 'Pre-flight' }).waitFor();
  equal(await failed.count(), 0, 'the failure is gone after a good run');
  equal(refused, 2, 'pre-flight asked twice');
});
