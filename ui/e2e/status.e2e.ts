// The sidebar's status rows and the title bar's version, from what the native side reports.
import { equal, sleep } from './checks.ts';
import { steamWithGame, VERSION } from './devhost.ts';
import { test } from './fixtures.ts';

const START_UP = ['get_profiles', 'scan_local_mods'];

test('status: scanning, then GAME NOT FOUND without Steam; no relay row before a directory load', async ({ devhost, open }) => {
  const host = await devhost();
  const page = await open(host, {
    // Hold the state back a moment, so the first row can be seen while loading.
    before: (p) => p.route('**/api/invoke/get_app_state', async (route) => {
      await sleep(1500);
      await route.continue();
    })
  });
  const status = page.locator('aside .status');
  await status.getByText('SCANNING…', { exact: true }).waitFor({ timeout: 1200 });
  await status.getByText('GAME NOT FOUND', { exact: true }).waitFor();
  equal(await status.getByText(/^RELAY:/).count(), 0, 'relay rows');
  await page.getByText(`TWLAUNCHER — ${VERSION}`, { exact: true }).waitFor();
});

test('status: GAME LOCATED — STEAM with the game installed', async ({ devhost, open, shot }) => {
  const host = await devhost({ files: steamWithGame() });
  const reply = await host.invoke('get_app_state');
  equal((reply.result as { steam?: { gamePath?: string } }).steam?.gamePath, `${host.home}/.local/share/Steam/steamapps/common/Arma Reforger`, 'fixture detected');
  const missing = [];
  for (const c of START_UP) if (!(await host.has(c))) missing.push(c);
  if (missing.length > 0) {
    test.skip(true, `the devhost has no ${missing.join(' or ')} yet: the start-up load fails as a whole and the row shows GAME NOT FOUND by design`);
  }
  const page = await open(host);
  await page.locator('aside .status').getByText('GAME LOCATED — STEAM', { exact: true }).waitFor();
  await page.getByText(`TWLAUNCHER — ${VERSION}`, { exact: true }).waitFor();
  await shot(page, 'status-game-located');
});
