// Moving between screens: highlighting, keyboard focus, and reduced motion.
import { check, equal } from './checks.ts';
import { test } from './fixtures.ts';
import type { Page } from '@playwright/test';

const SCREENS = [
  ['Signal', '/'],
  ['Servers', '/servers'],
  ['Mods', '/mods'],
  ['Profiles', '/profiles'],
  ['Diagnostics', '/diagnostics'],
  ['Settings', '/settings']
] as const;

const current = (page: Page) =>
  page.getByRole('navigation', { name: 'Main' }).locator('[aria-current="page"]').allInnerTexts();

test('navigation highlights exactly the current screen', async ({ devhost, open }) => {
  const host = await devhost();
  const page = await open(host);
  equal(await current(page), ['SIGNAL'], 'current at start');
  for (const [name, path] of [...SCREENS.slice(1), SCREENS[0]]) {
    await page.getByRole('link', { name, exact: true }).click();
    await page.waitForURL((u) => u.pathname === path);
    await page.getByRole('heading', { level: 1, name }).waitFor();
    equal(await current(page), [name.toUpperCase()], `current on ${path}`);
  }
  // A deeper path keeps its entry lit; "/" is lit only on exactly "/".
  await page.goto(host.pageUrl('/profiles/anything'));
  await page.getByRole('heading', { level: 1, name: '404' }).waitFor();
  equal(await current(page), ['PROFILES'], 'current below /profiles');
});

test('keyboard focus is visible and reaches the navigation', async ({ devhost, open, shot }) => {
  const host = await devhost();
  const page = await open(host);
  const servers = page.getByRole('link', { name: 'Servers', exact: true });
  for (let i = 0; i < 12 && !(await servers.evaluate((el) => el === document.activeElement)); i++) {
    await page.keyboard.press('Tab');
  }
  check(await servers.evaluate((el) => el === document.activeElement), 'Tab reaches the Servers entry');
  equal(
    await servers.evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.outlineStyle, s.outlineWidth, s.outlineColor];
    }),
    ['solid', '1px', 'rgb(79, 207, 223)'],
    'focus ring'
  );
  await shot(page, 'focus-ring');
  await page.keyboard.press('Enter');
  await page.waitForURL((u) => u.pathname === '/servers');
  // A pointer click does not draw the ring.
  await page.getByRole('link', { name: 'Mods', exact: true }).click();
  equal(
    await page.getByRole('link', { name: 'Mods', exact: true }).evaluate((el) => getComputedStyle(el).outlineStyle),
    'none',
    'no ring after a click'
  );
});

test('reduced motion cuts transitions to near zero', async ({ devhost, open }) => {
  const host = await devhost();
  const duration = async (reducedMotion: boolean) => {
    const page = await open(host, { reducedMotion });
    return page.getByRole('link', { name: 'Mods', exact: true }).evaluate((el) => getComputedStyle(el).transitionDuration);
  };
  const normal = await duration(false);
  const reduced = await duration(true);
  check(normal.split(', ').every((d) => parseFloat(d) >= 0.1), `normal transitions (${normal})`);
  check(reduced.split(', ').every((d) => parseFloat(d) < 0.001), `reduced transitions (${reduced})`);
});
