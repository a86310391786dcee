// "Light a lamp": the switch turns the accent to ember across the frame and the screens, and the
// choice holds after a restart of the page (it is the stored configuration that decides).
import { equal } from './checks.ts';
import { test } from './fixtures.ts';

const accent = () => getComputedStyle(document.documentElement).getPropertyValue('--arc-500').trim();

test('lamp: the switch turns the accent to ember, and back', async ({ settings, devhost, open, shot }) => {
  const host = await devhost();
  const page = await open(host, { path: '/settings' });
  const lamp = page.getByRole('switch', { name: 'Light a lamp — ember accent' });
  await lamp.waitFor();
  equal(await page.evaluate(accent), '#4fcfdf', 'arc accent before');
  await lamp.click();
  await page.waitForFunction(() => document.documentElement.classList.contains('lamp'));
  equal(await page.evaluate(accent), '#d89a2e', 'ember accent');
  await shot(page, 'lamp-settings');

  await page.reload();
  await page.getByRole('switch', { name: 'Light a lamp — ember accent' }).waitFor();
  await page.waitForFunction(() => document.documentElement.classList.contains('lamp'));
  await page.getByRole('switch', { name: 'Light a lamp — ember accent' }).click();
  await page.waitForFunction(() => !document.documentElement.classList.contains('lamp'));
  equal(await page.evaluate(accent), '#4fcfdf', 'arc accent again');
});
