// The real window in the Steam Deck's Game Mode (XDG_CURRENT_DESKTOP=gamescope): one window and
// never a second (the folder browser and the confirmations are the page's own), the Gamepad API
// offered to the page, Steam's keyboard asked for over a focused text field, and a look at every
// screen in that layout.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, equal, sleep } from '../checks.ts';
import { profilesFile, steamWithGame } from '../devhost.ts';
import { test } from '../fixtures.ts';
import type { RealWindow } from '../window.ts';
import { addonFiles, type ModSpec } from '../screens.ts';

const MOD: ModSpec = { dir: 'RhinoArmour_5965550F24A0C152', guid: '5965550F24A0C152', name: 'Rhino Armour', version: '1.1.0', sizeBytes: 700 << 20 };
const GAME_MODE = { XDG_CURRENT_DESKTOP: 'gamescope' };
const STEAM = '.local/share/Steam/steam.sh';

/** Steam's client as a script that writes down each call's arguments, one call a line. */
const recordingSteam = { [STEAM]: '#!/bin/sh\nprintf \'%s\\n\' "$*" >> "$HOME/steam-calls"\n' };

function steamCalls(w: RealWindow): string[] {
  const file = join(w.home, 'steam-calls');
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
}

async function until<T>(what: string, read: () => T, ok: (v: T) => boolean, timeoutMs = 10_000): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = read();
    if (ok(v)) return v;
    if (Date.now() > end) throw new Error(`${what}: ${JSON.stringify(v)}`);
    await sleep(100);
  }
}

function oneWindow(w: RealWindow, when: string): void {
  equal(w.topLevelWindows(), ['TWLauncher'], `only the launcher's window ${when}`);
}

test('window: in Game Mode the folder browser and a deletion confirm open no second window; the Gamepad API answers', async ({ realWindow }) => {
  const w = await realWindow({
    env: GAME_MODE,
    files: {
      ...steamWithGame(),
      ...addonFiles(MOD),
      ...profilesFile([{ id: 'prof-alpha', name: 'ALPHA' }, { id: 'prof-night', name: 'NIGHT OPS' }]),
      'Games/ModStore/.keep': '',
      'Games/Archive/.keep': ''
    }
  });
  const pads = await until('the Gamepad API probe', () => w.probe('getGamepads'), (p) => p !== null);
  equal([pads!.getGamepads, pads!.answer, pads!.isArray], ['function', '[object Array]', true], 'getGamepads answers an array');
  check(Number(pads!.length) >= 0, `the array's length: ${pads!.length}`);
  oneWindow(w, 'at the start');
  check(!w.pageText().includes('Minimise window'), 'no window buttons');
  for (const [screen, shows] of [
    ['Servers', 'Servers'],
    ['Mods', 'Mods'],
    ['Profiles', 'Profiles'],
    ['Diagnostics', 'Diagnostics'],
    ['Signal', 'Signal'],
    ['Settings', 'Controller layout']
  ]) {
    await w.goTo(screen, shows);
    await sleep(300);
    w.screenshot(`gamemode-${screen.toLowerCase()}`);
  }

  // Settings → Browse for the mod library: the page's folder browser, from the home folder.
  await w.tabTo('button Browse for the mod library');
  await w.key('Return');
  await w.waitForText('Folder browser');
  await w.waitForText('Choose this folder');
  await w.waitForText('Games');
  oneWindow(w, 'with the folder browser open');
  check(/HOME\s+home\s+[\d.]+ [KMG]B free/.test(w.pageText()), `the home place with its free space:\n${w.pageText()}`);
  await sleep(300);
  w.screenshot('gamemode-folder-browser');
  await w.tabTo(/^button Games [\d.]+ [KMG]B free$/);
  await w.key('Return');
  await w.waitForText('ModStore');
  const text = w.pageText();
  check(/Archive\s+[\d.]+ [KMG]B free\s+ModStore\s+[\d.]+ [KMG]B free/.test(text), `both folders, by name, with free space:\n${text}`);
  w.screenshot('gamemode-folder-browser-games');
  await w.tabTo(/^button ModStore/);
  await w.key('Return');
  await w.waitForText('NO FOLDERS HERE');
  await w.tabTo('button Choose this folder');
  await w.key('Return');
  // The chosen folder goes to the move dialog, as the desktop's picker's answer does.
  await w.waitForText(join(w.home, 'Games', 'ModStore'));
  oneWindow(w, 'after choosing the folder');
  await sleep(300);
  w.screenshot('gamemode-move-dialog');
  await w.key('Escape');

  // A deletion asks on the page.
  await w.goTo('Profiles', 'NIGHT OPS');
  await w.tabTo(/^button Delete/);
  await w.key('Return');
  await w.waitForText('Delete profile');
  oneWindow(w, 'with the deletion to confirm');
  await sleep(300);
  w.screenshot('gamemode-delete-confirm');
  await w.tabTo(/^button Delete$/);
  await w.key('Return');
  await until('the profile is gone', () => w.pageText().includes('Delete profile'), (open) => !open);
  oneWindow(w, 'after the deletion');
});

test("window: in Game Mode a focused search box asks Steam for its keyboard over the box, and leaving it closes it", async ({ realWindow }) => {
  const w = await realWindow({ env: GAME_MODE, files: { ...steamWithGame(), ...recordingSteam }, executables: [STEAM] });
  await w.goTo('Servers', 'Servers');
  await w.tabTo('input Search servers');
  const box = await until('the search box probe', () => w.probe('left'), (p) => p !== null);
  const opened = await until('an open call', () => steamCalls(w), (calls) => calls.some((c) => c.startsWith('steam://open/keyboard')));
  const ratio = Number(box!.ratio);
  const px = (css: number) => Math.round(css * ratio);
  const expected =
    `steam://open/keyboard?XPosition=${px(Number(box!.screenX) + Number(box!.left))}&YPosition=${px(Number(box!.screenY) + Number(box!.top))}` +
    `&Width=${px(Number(box!.width))}&Height=${px(Number(box!.height))}&Mode=0`;
  equal(opened.at(-1), expected, "the keyboard over the box's rectangle");
  check(Number(box!.height) >= 44, `the box is at least 44 px tall: ${box!.height}`);
  await w.key('Tab');
  await until('a close call after it', () => steamCalls(w), (calls) => calls.at(-1) === 'steam://close/keyboard');
  await sleep(200);
  w.screenshot('gamemode-servers-search');
});
