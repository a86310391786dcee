// The sidebar's status rows and the title bar's version, from what the native side reports.
import { equal, sleep, steamWithGame, test, VERSION } from './harness.ts';

const START_UP = ['get_profiles', 'scan_local_mods'];

test('status: scanning, then GAME NOT FOUND without Steam; no relay row before a directory load', async (t) => {
  const host = await t.devhost();
  const page = await t.open(host, {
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

test('status: GAME LOCATED — STEAM with the game installed', async (t) => {
  const host = await t.devhost({ files: steamWithGame() });
  const reply = await host.invoke('get_app_state');
  equal((reply.result as { steam?: { gamePath?: string } }).steam?.gamePath, `${host.home}/.local/share/Steam/steamapps/common/Arma Reforger`, 'fixture detected');
  const missing = [];
  for (const c of START_UP) if (!(await host.has(c))) missing.push(c);
  if (missing.length > 0) {
    t.skip(`the devhost has no ${missing.join(' or ')} yet: the start-up load fails as a whole and the row shows GAME NOT FOUND by design`);
  }
  const page = await t.open(host);
  await page.locator('aside .status').getByText('GAME LOCATED — STEAM', { exact: true }).waitFor();
  await page.getByText(`TWLAUNCHER — ${VERSION}`, { exact: true }).waitFor();
  await t.screenshot(page, 'status-game-located');
});
