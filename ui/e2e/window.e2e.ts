// In the real window (Xvfb): what only the window can show — the native clipboard, the native
// folder picker, the desktop's secret store — and a look at every screen as the player sees it.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, equal, filesHolding, profilesFile, sleep, steamWithGame, test } from './harness.ts';
import { addonFiles, type ModSpec } from './screens.ts';
import { RealWindow } from './window.ts';

const WINDOW_MOD: ModSpec = {
  dir: 'RhinoArmour_5965550F24A0C152', guid: '5965550F24A0C152', name: 'Rhino Armour', version: '1.1.0', sizeBytes: 700 << 20
};

test('window: the keyboard reaches every screen from the sidebar', async (t) => {
  const w = await RealWindow.open(t, { files: steamWithGame() });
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

test('window: Copy code puts exactly the share code on the clipboard', async (t) => {
  const w = await RealWindow.open(t, {
    files: { ...steamWithGame(), ...profilesFile([{ id: 'prof-alpha', name: 'ALPHA' }]) }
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
});

test('window: Move storage opens the native folder picker, and cancelling it changes nothing', async (t) => {
  const w = await RealWindow.open(t, { files: { ...steamWithGame(), ...addonFiles(WINDOW_MOD) } });
  await w.goTo('Mods', '1 installed');
  await w.tabTo('button Move storage');
  await w.key('Return');
  await w.tabTo('button Browse');
  await w.key('Return');
  const names = await w.waitForWindow('Choose addon storage folder', true);
  equal(names, ['Choose addon storage folder'], 'the picker');
  w.screenshot('mods-picker');
  await w.key('Escape');
  await w.waitForWindow('Choose addon storage folder', false);
  check(w.pageText().includes('Move storage') || w.pageText().toLowerCase().includes('move'), 'the move dialog stays');
  const config = join(w.home, '.config/TWLauncher/config.json');
  check(!existsSync(config) || JSON.parse(readFileSync(config, 'utf8')).libraryDir == null, 'no library was set');
});

test('window: Browse in Settings opens the native folder picker, and cancelling it keeps the path', async (t) => {
  const w = await RealWindow.open(t, { files: steamWithGame() });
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

test('window: the token typed in Settings goes to the Secret Service and nowhere else', async (t) => {
  const w = await RealWindow.open(t, { files: steamWithGame(), secretService: true });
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
