// A path that is no screen shows the error page inside the frame.
import { equal } from './checks.ts';
import { VERSION } from './devhost.ts';
import { test } from './fixtures.ts';

test('error page: an unknown path shows 404 and the message inside the frame', async ({ devhost, open, shot }) => {
  const host = await devhost();
  const page = await open(host, { path: '/no/such/screen' });
  const main = page.getByRole('main');
  await main.getByRole('heading', { level: 1, name: '404' }).waitFor();
  equal((await main.locator('p.sub').innerText()).trim(), 'Not Found', 'message');
  equal(await page.getByRole('navigation', { name: 'Main' }).locator('[aria-current]').count(), 0, 'no entry lit');
  await page.getByText(`TWLAUNCHER — ${VERSION}`, { exact: true }).waitFor();
  await shot(page, 'error-404');
  await page.getByRole('link', { name: 'Signal', exact: true }).click();
  await main.getByRole('heading', { level: 1, name: 'Signal' }).waitFor();
});
