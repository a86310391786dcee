// In the real window (Xvfb): what only the window can show — the native clipboard, the native
// folder picker, the desktop's secret store — and a look at every screen as the player sees it.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, equal, filesHolding, sleep } from '../checks.ts';
import { profilesFile, steamWithGame } from '../devhost.ts';
import { PROTON_LOGS as LOGS, sessionName } from '../game-logs.ts';
import { test } from '../fixtures.ts';
import { directoryOf, MIB, MOD, recordingSteam, startRelay, startWorkshop } from '../relay.ts';
import { addonFiles, type ModSpec } from '../screens.ts';

const WINDOW_MOD: ModSpec = {
  dir: 'RhinoArmour_5965550F24A0C152', guid: '5965550F24A0C152', name: 'Rhino Armour', version: '1.1.0', sizeBytes: 700 << 20
};

test('window: the keyboard reaches every screen from the sidebar', async ({ realWindow }) => {
  const w = await realWindow({ files: steamWithGame() });
  for (const [screen, shows] of [
    ['Servers', 'Servers'],
    ['Mods', 'Mods'],
    ['Profiles', 'Profiles'],
    ['Diagnostics', 'Diagnostics'],
    ['Settings', 'Settings'],
    ['Signal', 'Signal']
  ]) {
    await w.goTo(screen, shows);
    w.screenshot(screen.toLowerCase());
  }
});

test('window: Copy code puts exactly the share code on the clipboard; the editor and the import preview', async ({ realWindow }) => {
  const alpha = {
    id: 'prof-alpha', name: 'ALPHA', description: 'Weekend milsim loadout', extraParams: '',
    mods: [
      { guid: WINDOW_MOD.guid, name: WINDOW_MOD.name, version: null },
      { guid: '6A057A0000000001', name: 'Ghost Radios', version: '2.1.0' }
    ],
    createdAt: '2026-05-30T18:12:04+00:00', updatedAt: '2026-05-30T18:12:04+00:00'
  };
  const w = await realWindow({
    files: {
      ...steamWithGame(),
      ...addonFiles(WINDOW_MOD),
      '.config/TWLauncher/profiles.json': JSON.stringify([alpha], null, 2) + '\n'
    }
  });
  await w.goTo('Profiles', 'ALPHA');
  await w.tabTo('button Share code');
  await w.key('Return');
  await w.waitForText('Copy code');
  await w.tabTo('button Copy code');
  await w.key('Return');
  await w.waitForText('Code copied');
  const code = w.clipboard();
  check(code.length > 20 && !/\s/.test(code), `a share code on the clipboard: ${JSON.stringify(code)}`);
  check(w.pageText().includes(code), 'the clipboard holds the code the dialog shows');
  w.screenshot('profiles-share');
  await w.key('Escape');

  await w.tabTo('button Edit');
  await w.key('Return');
  await w.waitForText('2 selected');
  w.screenshot('profiles-editor');
  await w.key('Escape');

  await w.tabTo('button Import code');
  await w.key('Return');
  await w.tabTo('input TW1');
  await w.type(code);
  await w.key('Return');
  await w.waitForText('Needs download');
  w.screenshot('profiles-import');
});

test('window: Choose library opens the native folder picker, and cancelling it changes nothing', async ({ realWindow }) => {
  const w = await realWindow({ files: { ...steamWithGame(), ...addonFiles(WINDOW_MOD) } });
  await w.goTo('Mods', '1 installed');
  await w.tabTo('button Choose library');
  await w.key('Return');
  await w.tabTo('button Browse');
  await w.key('Return');
  const names = await w.waitForWindow('Choose the mod library folder', true);
  equal(names, ['Choose the mod library folder'], 'the picker');
  // Outside Game Mode the picker is a window of its own, and the count of top-level windows sees it.
  equal(w.topLevelWindows().sort(), ['Choose the mod library folder', 'TWLauncher'], 'two top-level windows');
  w.screenshot('mods-picker');
  await w.key('Escape');
  await w.waitForWindow('Choose the mod library folder', false);
  check(w.pageText().toLowerCase().includes('mod library folder'), 'the choice dialog stays');
  const config = join(w.home, '.config/TWLauncher/config.json');
  check(!existsSync(config) || JSON.parse(readFileSync(config, 'utf8')).libraryDir == null, 'no library was set');
});

test('window: Browse in Settings opens the native folder picker, and cancelling it keeps the path', async ({ realWindow }) => {
  const w = await realWindow({ files: steamWithGame() });
  await w.goTo('Settings', 'Game install');
  await w.tabTo('button Browse for the game install');
  await w.key('Return');
  equal(await w.waitForWindow('Locate Arma Reforger install', true), ['Locate Arma Reforger install'], 'the picker');
  await w.key('Escape');
  await w.waitForWindow('Locate Arma Reforger install', false);
  await sleep(1000); // a save would come 600 ms after a change
  const config = join(w.home, '.config/TWLauncher/config.json');
  check(!existsSync(config) || JSON.parse(readFileSync(config, 'utf8')).gamePath == null, 'nothing was saved');
});

test('window: the token typed in Settings goes to the Secret Service and nowhere else', async ({ settings, realWindow }) => {
  const w = await realWindow({ files: steamWithGame(), secretService: true });
  await w.goTo('Settings', 'BattleMetrics token');
  await w.tabTo('input paste a personal token');
  const token = 'bm-window-token-7Qx2';
  await w.type(token);
  const end = Date.now() + 10_000;
  while (w.secret('battlemetricsToken') !== token && Date.now() < end) await sleep(100);
  equal(w.secret('battlemetricsToken'), token, 'the token in the keyring');
  check(!w.pageText().includes(token), 'the token is not shown');
  const leaks = filesHolding(w.home, token);
  equal(leaks, [], 'files under the home holding the token');
  check(!w.log().includes(token), 'the window logged the token');
  w.screenshot('settings');
});

test('window: every screen with fixture data, from a first start to a rejoin', async ({ settings, realWindow }) => {
  const relay = await startRelay(directoryOf(400));
  const workshop = await startWorkshop({ [MOD.outdated]: 80 * MIB, [MOD.missing]: 300 * MIB });
  const session = sessionName(20);
  const w = await realWindow({
    files: (home) => ({
      ...recordingSteam(),
      '.local/share/Steam/steamapps/common/Arma Reforger/BattlEye/BEClient_x64.so': 'be',
      [`${LOGS}/${session}/crash.log`]: '==========\n  Access violation at 0x0000DEAD\n',
      [`${LOGS}/${session}/error.log`]: 'addon 59727DAE failed to load\nfile CORRUPT: data.pak\n',
      [`${LOGS}/${session}/console.log`]: 'loading world\nmounting addons\n',
      ...profilesFile([{ id: 'prof-alpha', name: 'ALPHA' }, { id: 'prof-night', name: 'NIGHT OPS' }]),
      ...addonFiles(WINDOW_MOD),
      ...Object.fromEntries(
        [
          [`Kitchen_${MOD.current}`, MOD.current, 'Field Kitchen', '1.0.0'],
          [`Rhs_${MOD.cached}`, MOD.cached, 'RHS Lite', '1.0.0'],
          [`Radios_${MOD.outdated}`, MOD.outdated, 'Old Radios', '1.0.0']
        ].map(([dir, id, name, version]) => [
          `Library/addons/${dir}/meta`,
          JSON.stringify({ meta: { id, name, versions: [{ version, corrupted: false }] } })
        ])
      ),
      [`Library/cache/mods/${MOD.cached}/1.0.0/data.pak`]: 'old',
      [`Library/cache/mods/${MOD.cached}/1.1.0/data.pak`]: 'new',
      '.config/TWLauncher/config.json': JSON.stringify({ libraryDir: join(home, 'Library'), favorites: ['501', '505'] })
    }),
    executables: ['.local/share/Steam/steam.sh'],
    env: { TW_BATTLEMETRICS_URL: relay.url, TW_WORKSHOP_URL: workshop }
  });
  await w.waitForText('First contact');
  w.screenshot('home-first-contact');

  await w.goTo('Servers', '400 servers');
  await w.tabTo('input Search servers');
  await w.type('Night Ops');
  await w.waitForText('1 match');
  await w.tabTo(/^tr .*Night Ops Everon/);
  await w.key('Return');
  await w.waitForText('not in library — fetched on join');
  await w.tabTo('button Copy join link');
  await w.key('Return');
  await w.waitForText('Join link copied');
  equal(w.clipboard(), 'reforger://join/127.0.0.5:2001', 'the join link on the clipboard');
  w.screenshot('servers');
  await w.tabTo(/^button Play$/);
  await w.key('Return');
  await w.waitForText('Launching');
  const argv = join(w.home, 'steam-argv');
  for (let i = 0; i < 100 && !existsSync(argv); i++) await sleep(100);
  check(readFileSync(argv, 'utf8').includes('127.0.0.5:2001'), 'Steam was started with the server');

  await w.goTo('Signal', 'Rejoin');
  w.screenshot('home');
  await w.goTo('Mods', 'installed');
  w.screenshot('mods');
  await w.goTo('Profiles', 'NIGHT OPS');
  w.screenshot('profiles');
  await w.goTo('Diagnostics', 'addon corruption');
  w.screenshot('diagnostics');
  await w.goTo('Settings', 'Game install');
  w.screenshot('settings-top');
});
