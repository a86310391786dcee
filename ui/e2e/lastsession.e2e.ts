// The "Last session" card without "Close launcher when the game starts": nothing hides, and when
// the game (a process the fixture Steam client starts under the game's executable name) has run
// and ended, Home shows the server, how long it ran and the outcome from its log folder.
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { check, equal, sleep } from './checks.ts';
import { steamWithGame } from './devhost.ts';
import { test } from './fixtures.ts';
import { armSteam } from './relay.ts';

const steamClient = [
  '#!/bin/bash',
  'touch "$HOME/game-running"',
  'd="$HOME/Documents/My Games/ArmaReforger/logs/logs_$(date +%Y-%m-%d_%H-%M-%S)"',
  'mkdir -p "$d" && echo "Application crashed!" > "$d/crash.log"',
  '( exec -a ArmaReforgerSteam.exe bash -c \'while [ -e "$HOME/game-running" ]; do sleep 0.2; done\' ) &',
  ''
].join('\n');

test('last session: a crashed game shows "Crashed" on Home with a way to Diagnostics', async ({ devhost, cleanup, open, shot }) => {
  const host = await devhost({ files: { ...steamWithGame(), '.local/share/Steam/steam.sh': steamClient } });
  armSteam(host);
  const running = join(host.home, 'game-running');
  cleanup(async () => rmSync(running, { force: true }));
  const page = await open(host);
  await page.getByRole('heading', { name: 'Signal', level: 1 }).waitFor();

  const reply = await host.invoke('launch_game', { req: { connect: '203.0.113.5:2001' } });
  equal((reply.result as { ok: boolean }).ok, true, 'launch');
  for (let i = 0; i < 100 && !existsSync(running); i++) await sleep(100);
  // The marker comes a moment before the game's process: wait for the process itself.
  let status: unknown = null;
  for (let i = 0; i < 100 && status !== 'running'; i++) {
    status = (await host.invoke('game_status')).result;
    if (status !== 'running') await sleep(100);
  }
  equal(status, 'running', 'the game is seen');
  // The page asks every 2 s: let it see the game running before it ends.
  await sleep(2500);
  rmSync(running);

  const card = page.getByRole('region', { name: 'Last session' });
  await card.waitFor({ timeout: 10_000 });
  await card.getByText('Crashed', { exact: true }).waitFor();
  await card.getByText('203.0.113.5:2001', { exact: true }).waitFor();
  const ran = await card.locator('dd').nth(1).innerText();
  check(/^\d+ s$/.test(ran), `how long it ran: ${ran}`);
  await shot(page, 'last-session-home');
  await card.getByRole('link', { name: 'Open Diagnostics' }).click();
  await page.getByRole('heading', { name: 'Diagnostics', level: 1 }).waitFor();
});
