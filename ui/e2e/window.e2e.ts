// In the real window (Xvfb): what only the window can show — the native clipboard, the native
// folder picker, the desktop's secret store — and a look at every screen as the player sees it.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, equal, profilesFile, steamWithGame, test } from './harness.ts';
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
