// In the real window: from the sidebar to a launched server by keyboard, with notifications on
// screen, at the usual size and at the window's small one, and a look at the Servers screen with a
// selection at both.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, sleep } from '../checks.ts';
import { profilesFile } from '../devhost.ts';
import { test } from '../fixtures.ts';
import { directoryOf, MIB, MOD, recordingSteam, startRelay, startWorkshop } from '../relay.ts';

test('window: "/" finds a server, Down enters the list, and Play is reached with toasts on screen at both sizes', async ({ realWindow }) => {
  const relay = await startRelay(directoryOf(500));
  const workshop = await startWorkshop({ [MOD.outdated]: 80 * MIB, [MOD.missing]: 300 * MIB });
  const w = await realWindow({
    files: (home) => ({
      ...recordingSteam(),
      ...profilesFile([{ id: 'prof-alpha', name: 'ALPHA' }, { id: 'prof-night', name: 'NIGHT OPS' }]),
      ...Object.fromEntries(
        [
          [`Kitchen_${MOD.current}`, MOD.current, 'Field Kitchen', '1.0.0'],
          [`Rhs_${MOD.cached}`, MOD.cached, 'RHS Lite', '1.0.0'],
          [`Radios_${MOD.outdated}`, MOD.outdated, 'Old Radios', '1.0.0']
        ].map(([dir, id, name, version]) => [`Library/addons/${dir}/meta`, JSON.stringify({ meta: { id, name, versions: [{ version }] } })])
      ),
      '.config/TWLauncher/config.json': JSON.stringify({ libraryDir: join(home, 'Library') })
    }),
    executables: ['.local/share/Steam/steam.sh'],
    env: { TW_BATTLEMETRICS_URL: relay.url, TW_WORKSHOP_URL: workshop }
  });
  await w.goTo('Servers', '500 servers');
  check(w.focused().startsWith('h1 Servers'), `the heading has the focus after the screen change (${w.focused()})`);
  await w.key('slash');
  await sleep(200);
  check(w.focused().startsWith('input Search servers'), `"/" focuses the search box (${w.focused()})`);
  await w.type('Night Ops');
  await w.waitForText('1 match');
  await w.key('Down');
  await sleep(200);
  check(/^tr .*Night Ops Everon/.test(w.focused()), `Down enters the list (${w.focused()})`);
  await w.key('Return');
  await w.waitForText('not in library — fetched on join');
  await w.tabTo('button Copy join link', 6);
  for (let i = 0; i < 3; i++) {
    await w.key('Return');
    await sleep(150);
  }
  await w.waitForText('Join link copied');
  w.screenshot('servers-selected-1280x800');

  w.resize(1080, 700);
  await sleep(800);
  w.screenshot('servers-selected-1080x700');
  await w.tabTo(/^button Play$/, 40);
  await w.key('Return');
  await w.waitForText('Launching Night Ops Everon');
  await w.waitForText('Show command');
  const argv = join(w.home, 'steam-argv');
  for (let i = 0; i < 100 && !existsSync(argv); i++) await sleep(100);
  check(readFileSync(argv, 'utf8').includes('127.0.0.5:2001'), 'Steam was started with the server');
  check(!w.pageText().includes('-applaunch'), 'the command line stays behind "Show command"');
  w.screenshot('servers-launching-1080x700');
});
