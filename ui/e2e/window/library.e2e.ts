// In the real window, from the keyboard, a new player's first hour with the mod library: Home's
// card, the empty library, a check that fails and is kept, and a repair whose quarantined
// folders the repair dialog lists.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, equal } from '../checks.ts';
import { test } from '../fixtures.ts';
import { addonAt, KITCHEN, PREFIX_ADDONS, playerHome } from '../player-home.ts';

const SUGGESTED = 'TWLauncher/Library';

test('window: Home leads with the library card; a failed check shows in the row; the repair dialog lists the quarantined folders', async ({ realWindow }) => {
  // The damaged mod is also in the folder the card suggests (left from an earlier try).
  const w = await realWindow({ files: (home) => ({ ...playerHome(home), ...addonAt(`${SUGGESTED}/addons`, KITCHEN) }) });
  await w.waitForText('Choose a mod library');
  await w.waitForText('Move my mods here (copies');
  w.screenshot('p2a-home-library-card');

  await w.tabTo('button Start an empty library here');
  await w.key('Return');
  await w.waitForText('Mod library ready');
  const config = JSON.parse(readFileSync(join(w.home, '.config/TWLauncher/config.json'), 'utf8'));
  equal(config.libraryDir, join(w.home, SUGGESTED), 'the suggested folder is the library');
  equal(readdirSync(join(w.home, SUGGESTED, 'addons')), [KITCHEN.dir], 'nothing copied into it');

  await w.goTo('Mods', 'installed');
  await w.tabTo('input Filter installed mods');
  await w.type('Field Kitchen');
  // The installed mods are one Tab stop; Right steps onto the row's controls.
  await w.tabTo(/^tr Field Kitchen/);
  await w.keyTo('Right', /^button Verify$/, 4);
  await w.key('Return');
  await w.waitForText('failed check');
  await w.waitForText('2 addons failed checksum on last scan.');
  w.screenshot('p2a-mods-failed-check');

  // Repair from the row: both copies go aside.
  await w.tabTo(/^tr Field Kitchen/);
  await w.keyTo('Right', /^button Repair$/, 4);
  await w.key('Return');
  await w.waitForText('Every copy the launcher sees');
  await w.tabTo(/^button Quarantine & repair$/);
  await w.key('Return');
  await w.waitForText('Quarantined 2 copies: library, game folder');
  check(!existsSync(join(w.home, PREFIX_ADDONS, KITCHEN.dir)) && !existsSync(join(w.home, SUGGESTED, 'addons', KITCHEN.dir)), 'both copies moved aside');

  // The card's button opens the dialog on the mod still flagged, with the quarantine below it.
  await w.tabTo('input Filter installed mods', 200);
  await w.key('ctrl+a', 'BackSpace');
  await w.tabTo(/^button Quarantine & repair$/, 200);
  await w.key('Return');
  await w.waitForText('Quarantined folders');
  await w.waitForText(`${KITCHEN.dir}.corrupt-`);
  w.screenshot('p2a-repair-dialog-quarantine');
});
