// Steam's library from the profile cards, in the real window: "Add to Steam" writes the entry
// into the account's shortcuts.vdf and the card then offers "Remove from Steam"; while a process
// named "steam" runs, adding is refused with the reason and the card offers to restart Steam.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect } from '@playwright/test';
import { sleep } from '../checks.ts';
import { test } from '../fixtures.ts';

const SHORTCUTS = '.local/share/Steam/userdata/11111111/config/shortcuts.vdf';
const STEAM_BIN = 'bin/steam';

test('window: a profile card adds itself to Steam, and is refused while Steam runs', async ({ cleanup, realWindow }) => {
  const w = await realWindow({
    files: {
      '.local/share/Steam/steam.sh': '#!/bin/sh\n',
      '.local/share/Steam/userdata/11111111/config/localconfig.vdf': '"UserLocalConfigStore"\n{\n}\n',
      [STEAM_BIN]: '#!/bin/sh\nwhile :; do sleep 0.1; done\n',
      '.config/TWLauncher/profiles.json': JSON.stringify([
        { id: 'night-ops', name: 'Night Ops', description: 'Dark maps, suppressors', mods: [] },
        { id: 'day-patrol', name: 'Day Patrol', mods: [] }
      ])
    },
    executables: [STEAM_BIN]
  });
  await w.goTo('Profiles', 'Night Ops');
  await w.waitForText('Add to Steam');
  w.screenshot('profile-before-add-to-steam');

  await w.tabTo(/^button Add to Steam/);
  await w.key('Return');
  await w.waitForText('Remove from Steam');
  const file = join(w.home, SHORTCUTS);
  expect(existsSync(file)).toBe(true);
  expect(readFileSync(file).includes(Buffer.from('--launch-profile night-ops'))).toBe(true);
  await sleep(300);
  w.screenshot('profile-after-add-to-steam');

  const steam = spawn(join(w.home, STEAM_BIN), [], { stdio: 'ignore' });
  cleanup(async () => void steam.kill());
  await sleep(300);
  await w.tabTo(/^button Add to Steam/);
  await w.key('Return');
  await w.waitForText('Close Steam first — it rewrites its library shortcuts when it exits');
  await w.waitForText('Restart Steam and add');
  expect(readFileSync(file).includes(Buffer.from('--launch-profile day-patrol'))).toBe(false);
  await sleep(300);
  w.screenshot('profile-refused-while-steam-runs');
  // The refusal wraps inside its card at the narrower width too.
  w.resize(1080, 800);
  await sleep(600);
  w.screenshot('profile-refused-while-steam-runs-1080');
});

test('window: Settings adds the launcher itself to Steam', async ({ realWindow }) => {
  const w = await realWindow({
    files: {
      '.local/share/Steam/steam.sh': '#!/bin/sh\n',
      '.local/share/Steam/userdata/11111111/config/localconfig.vdf': '"UserLocalConfigStore"\n{\n}\n'
    }
  });
  await w.goTo('Settings', 'Steam library');
  await w.tabTo(/^button Add to Steam/);
  await w.key('Return');
  await w.waitForText('Remove from Steam');
  const bytes = readFileSync(join(w.home, SHORTCUTS));
  expect(bytes.includes(Buffer.from('\x01AppName\x00TWLauncher\x00'))).toBe(true);
  expect(bytes.includes(Buffer.from('\x01LaunchOptions\x00\x00'))).toBe(true);
  w.screenshot('settings-launcher-in-steam');
});
