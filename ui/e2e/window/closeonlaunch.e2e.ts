// Close on launch, in the real window: with the switch on, a launch from a join link hides the
// window; the game (a process the fixture Steam client starts under the game's executable name,
// which game_status finds) runs and ends; the window comes back on Home with the "Last session"
// card. A join link arriving while the window is hidden shows it with the join dialog.
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { sleep } from '../checks.ts';
import { steamWithGame } from '../devhost.ts';
import { test } from '../fixtures.ts';

const STEAM = '.local/share/Steam/steam.sh';
const LINK = 'reforger://join/203.0.113.5:2001';
const WINDOW = '^TWLauncher$';

// Steam's stand-in: marks the game running, writes the game's log folder for this start and runs
// the "game" until the test removes the mark.
const steamClient = [
  '#!/bin/bash',
  'touch "$HOME/game-running"',
  'mkdir -p "$HOME/Documents/My Games/ArmaReforger/logs/logs_$(date +%Y-%m-%d_%H-%M-%S)"',
  '( exec -a ArmaReforgerSteam.exe bash -c \'while [ -e "$HOME/game-running" ]; do sleep 0.2; done\' ) &',
  ''
].join('\n');

test('window: close on launch hides the window, and the end of the game brings it back with the session summary', async ({ cleanup, realWindow }) => {
  const w = await realWindow({
    files: {
      ...steamWithGame(),
      [STEAM]: steamClient,
      '.config/TWLauncher/config.json': JSON.stringify({ launch: { closeOnLaunch: true, noSplash: true, extraParams: '' } })
    },
    executables: [STEAM]
  });
  const running = join(w.home, 'game-running');
  cleanup(async () => rmSync(running, { force: true }));

  const joinFromLink = async () => {
    await w.secondStart([LINK]);
    await w.waitForWindow(WINDOW, true);
    w.focusWindow();
    await w.waitForText('Incoming join link');
    await w.tabTo(/^button Join$/);
    await w.key('Return');
  };

  await joinFromLink();
  await w.waitForWindow(WINDOW, false);
  for (let i = 0; i < 100 && !existsSync(running); i++) await sleep(100);
  // The launcher asks every 2 s: let it see the game running before the game ends.
  await sleep(2500);
  rmSync(running);
  await w.waitForWindow(WINDOW, true, 20_000);
  w.focusWindow();
  await w.waitForText('Last session');
  await w.waitForText('Clean exit');
  await w.waitForText('203.0.113.5:2001');
  w.screenshot('last-session');

  // A second launch hides the window again; a join link meanwhile brings it back with its dialog.
  await joinFromLink();
  await w.waitForWindow(WINDOW, false);
  await w.secondStart([LINK]);
  await w.waitForWindow(WINDOW, true);
  await w.waitForText('Incoming join link');
  rmSync(running, { force: true });
});
