// The screens as a player meets them, against the real devhost: a start-up that fails and is
// retried, dialogs that keep an edit dragged out of them and close one at a time, an import
// preview that answers too late, the copied share code, a storage move started from Settings,
// a game that Steam found but nobody set, and the one version everywhere.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, equal, eventually, filesHolding, sleep } from './checks.ts';
import { profilesFile, steamWithGame, VERSION, waitForEvents } from './devhost.ts';
import { withSharedDevhosts } from './fixtures.ts';
import { addonFiles, clearToasts, settingsFile, waitToast, type ModSpec } from './screens.ts';

const MB = 1024 * 1024;
const RHINO: ModSpec = { dir: 'RhinoArmour_5965550F24A0C152', guid: '5965550F24A0C152', name: 'Rhino Armour', version: '1.1.0', sizeBytes: 70 * MB };
const CONFIG = '.config/TWLauncher/config.json';

// Steam finds the game, while the configuration (not a first run) names no game folder.
const test = withSharedDevhosts({
  shared: {
    files: {
      ...steamWithGame(),
      ...addonFiles(RHINO),
      ...settingsFile(RHINO.guid, { m_bIsEnabled: true }),
      ...profilesFile([{ id: 'p-alpha', name: 'ALPHA' }, { id: 'p-bravo', name: 'BRAVO' }]),
      [CONFIG]: JSON.stringify({ launch: { extraParams: '' } })
    }
  }
});
const GAME_DIR = (home: string) => `${home}/.local/share/Steam/steamapps/common/Arma Reforger`;

test('start-up: a failed load says so over every screen, and Retry loads', async ({ shared: h, open, shot }) => {
  let refused = 0;
  const page = await open(h, {
    path: '/profiles',
    // The native side answers defaults for unreadable files, so the failure is made here.
    before: (p) => p.route('**/api/invoke/get_profiles', async (route) => {
      if (refused++ > 0) return route.continue();
      await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: false, error: 'Profile store locked by another process' }) });
    })
  });
  const main = page.getByRole('main');
  await main.getByRole('heading', { name: 'The launcher could not start' }).waitFor();
  await main.getByText('Profile store locked by another process').waitFor();
  equal(await main.getByText('No loadouts').count(), 0, 'Profiles claims no empty list');
  await shot(page, 'startup-failed');
  await page.getByRole('link', { name: 'Settings' }).click();
  await main.getByRole('heading', { name: 'The launcher could not start' }).waitFor();
  equal(await main.getByText('reading config…').count(), 0, 'Settings does not wait forever');
  await page.getByRole('link', { name: 'Mods' }).click();
  await main.getByRole('heading', { name: 'The launcher could not start' }).waitFor();

  await main.getByRole('button', { name: 'Retry' }).click();
  await main.getByRole('heading', { name: 'Mods', level: 1 }).waitFor();
  await page.getByRole('link', { name: 'Profiles' }).click();
  await main.getByText('ALPHA').waitFor();
  equal(refused, 2, 'the profiles were asked for again');
});

test('dialogs: a drag out of the editor keeps it and its text; Escape closes only the top dialog', async ({ shared: h, open }) => {
  const page = await open(h, { path: '/profiles' });
  await waitForEvents(page, h);
  await page.getByRole('button', { name: '+ New profile' }).first().click();
  const editor = page.getByRole('dialog', { name: 'New profile' });
  const description = editor.getByRole('textbox', { name: 'Description' });
  await description.fill('Raids at dawn');
  // Select the text by dragging from inside the box out onto the overlay, and let go there.
  const box = (await description.boundingBox())!;
  await page.mouse.move(box.x + 20, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(8, 400, { steps: 5 });
  await page.mouse.up();
  await sleep(200);
  check(await editor.isVisible(), 'the editor stays after a drag released on the overlay');
  equal(await description.inputValue(), 'Raids at dawn', 'the text stays');

  // A join link arrives over the editor: Escape closes the join dialog, then the editor.
  await h.secondStart(['reforger://join/10.0.0.9:2001']);
  const join = page.getByRole('dialog', { name: 'Incoming join link' });
  await join.waitFor();
  await page.keyboard.press('Escape');
  await join.waitFor({ state: 'detached' });
  check(await editor.isVisible(), 'Escape left the editor under the join dialog open');
  await page.keyboard.press('Escape');
  await editor.waitFor({ state: 'detached' });

  // A plain click on the overlay still closes.
  await page.getByRole('button', { name: '+ New profile' }).first().click();
  await editor.waitFor();
  await page.mouse.click(8, 400);
  await editor.waitFor({ state: 'detached' });
});

test('profiles: a preview that answers after its dialog closed never fills a fresh one; a copied code is counted', async ({ shared: h, open }) => {
  const exported = await h.invoke('export_preset', { profileId: 'p-alpha' });
  check(exported.ok, `export: ${exported.error}`);
  const code = exported.result as string;
  let answered = 0;
  const page = await open(h, {
    path: '/profiles',
    before: (p) => p.route('**/api/invoke/import_preset', async (route) => {
      await sleep(1200);
      await route.continue();
      answered++;
    })
  });
  await page.getByRole('button', { name: 'Import code' }).click();
  const dialog = page.getByRole('dialog', { name: 'Import preset' });
  await dialog.getByRole('textbox', { name: 'Paste code' }).fill(code);
  await dialog.getByRole('button', { name: 'Preview' }).click();
  await dialog.getByRole('button', { name: 'Decoding…' }).waitFor();
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await page.getByRole('button', { name: 'Import code' }).click();
  await eventually(async () => answered, 1, 'the late answer arrived');
  await sleep(200);
  equal(await dialog.getByRole('textbox', { name: 'Paste code' }).inputValue(), '', 'the fresh dialog keeps its empty field');
  equal(await dialog.getByText(/^In library/).count(), 0, 'no preview in the fresh dialog');
  await page.keyboard.press('Escape');

  // Copy code: the notice counts the characters instead of repeating a long code.
  await page.getByRole('article', { name: 'ALPHA' }).getByRole('button', { name: 'Share code' }).click();
  await page.getByRole('dialog', { name: 'Share code' }).getByRole('button', { name: 'Copy code' }).click();
  equal(await waitToast(page, 'ok', 'Code copied'), `${code.length} characters on the clipboard`, 'copy notice');
  equal(await page.evaluate(() => navigator.clipboard.readText()), code, 'the clipboard holds the code');
});

test('settings: a game found by Steam shows as detected in Settings and Diagnostics while the setting stays unset', async ({ settings, shared: h, open, shot }) => {
  const found = GAME_DIR(h.home);
  const page = await open(h, { path: '/settings' });
  await page.locator('aside .status').getByText('GAME LOCATED — STEAM', { exact: true }).waitFor();
  const box = page.getByLabel('Game install', { exact: true });
  await box.waitFor();
  equal([await box.inputValue(), await box.getAttribute('placeholder')], ['', found], 'empty box showing the found folder');
  equal(await page.getByText('DETECTED VIA STEAM · NOT SAVED AS A SETTING').getAttribute('title'), found, 'marked as detected');
  await shot(page, 'settings-detected-game');

  await page.getByRole('link', { name: 'Diagnostics' }).click();
  const install = page.locator('.env .row').filter({ has: page.locator('dt', { hasText: 'Install' }) }).locator('dd');
  await install.getByText('detected', { exact: true }).waitFor();
  equal(await install.locator('.path').getAttribute('title'), found, 'the Install row names the found folder');
  const config = JSON.parse(readFileSync(join(h.home, CONFIG), 'utf8'));
  equal(config.gamePath ?? null, null, 'gamePath stays unset');
});

test('settings: a first library folder offers both roads; the copy goes through the library move, with its progress', async ({ settings, shared: h, open, shot }) => {
  const page = await open(h, { path: '/settings' });
  await waitForEvents(page, h);
  await page.getByRole('heading', { name: 'Library', level: 2, exact: true }).waitFor();
  await shot(page, 'settings-library-section');
  const box = page.getByLabel('Mod library', { exact: true });
  const choose = page.getByRole('button', { name: 'Choose…', exact: true });
  const dialog = page.getByRole('dialog', { name: 'Choose a mod library' });
  const folder = dialog.getByRole('textbox', { name: 'Mod library folder' });

  // A folder typed by hand is checked as the move checks it.
  await box.fill('relative/lib');
  await choose.click();
  equal(await folder.inputValue(), 'relative/lib', 'the dialog takes the typed folder');
  await dialog.getByText('Library folder must be an absolute path: relative/lib').waitFor();
  check(await dialog.getByRole('button', { name: /^Move my mods here/ }).isDisabled(), 'no copy to a refused folder');
  await dialog.getByRole('button', { name: 'Start an empty library here — your installed mods stay where they are' }).click();
  equal(await waitToast(page, 'error', 'Library not set'), 'Library folder must be an absolute path: relative/lib', 'a relative folder is refused with a reason');
  await clearToasts(page);
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  equal(await box.inputValue(), '', 'a cancelled choice puts back the folder in force');

  const target = join(h.home, 'BigDisk', 'Library');
  await box.fill(target);
  await sleep(800); // longer than the typing pause: typing alone saves no library folder
  equal(JSON.parse(readFileSync(join(h.home, CONFIG), 'utf8')).libraryDir ?? null, null, 'typing wrote no libraryDir');
  await box.press('Enter');
  equal(await folder.inputValue(), target, 'the dialog takes the typed folder');
  const copy = dialog.getByRole('button', { name: /^Move my mods here \(copies \d+(\.\d)? [KMG]B\)$/ });
  await copy.waitFor();
  await shot(page, 'settings-library-choice');
  await copy.click();
  equal(await waitToast(page, 'ok', 'Library moved'), `The mod library now lives at ${target}.`, 'move notice');
  // The frame's progress notice followed the move to its end.
  equal(await waitToast(page, 'ok', 'Copying mod library'), 'Library copied — every file is in the new folder.', 'progress notice');
  await dialog.waitFor({ state: 'detached' });
  check(existsSync(join(target, 'addons', RHINO.dir, 'meta')), 'the addon was copied');
  equal(JSON.parse(readFileSync(join(h.home, CONFIG), 'utf8')).libraryDir, target, 'libraryDir saved by the move');
  equal(await box.inputValue(), target, 'the box shows the new library');
});

test('version: the title bar, Settings and the native side all give the project version', async ({ settings, shared: h, open }) => {
  const state = await h.invoke('get_app_state');
  equal((state.result as { version: string }).version, VERSION, 'get_app_state');
  const page = await open(h, { path: '/settings' });
  await page.getByRole('banner').getByText(`TWLAUNCHER — ${VERSION}`, { exact: true }).waitFor();
  await page.getByText(`CURRENT ${VERSION}`, { exact: true }).waitFor();
  await page.getByText(new RegExp(`^TWLAUNCHER ${VERSION.replace(/\./g, '\\.')} · UPDATES SIGNED`)).waitFor();
  equal(await page.evaluate(() => window.__TW_SHELL__!.version), VERSION, 'the injected shell');
});

test('bundle: the built page carries no development stub', async ({ settings }) => {
  const { uiDir } = settings;
  // The stub's sample library folder: a text that only the stub has.
  const stub = readFileSync(new URL('../src/lib/bridge/stub.ts', import.meta.url), 'utf8');
  const sample = /const ADDONS = '([^']+)'/.exec(stub)?.[1];
  check(sample, 'the stub still has its sample folder');
  equal(filesHolding(uiDir, sample!), [], 'built files holding the stub');
  check(filesHolding(uiDir, 'The launcher could not start').length > 0, 'the search reads the built page');
});
