// The Profiles screen against the real devhost: three installed mods (one with two cached
// versions), a library folder, profiles whose mods are installed, absent or none, and server pins.
import { createHash } from 'node:crypto';
import { existsSync, lstatSync, readFileSync, readlinkSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { check, equal, eventually, sleep } from './checks.ts';
import { type Devhost } from './devhost.ts';
import { withSharedDevhosts } from './fixtures.ts';
import { addonFiles, clearToasts, focusedName, put, setLibrary, toastTitles, waitToast, type ModSpec } from './screens.ts';

const MB = 1024 * 1024;
const RHINO: ModSpec = { dir: 'RhinoArmour_5965550F24A0C152', guid: '5965550F24A0C152', name: 'Rhino Armour', version: '1.1.0', sizeBytes: 700 * MB };
const OPTICS: ModSpec = { dir: 'NightOptics_59655ABCDE000001', guid: '59655ABCDE000001', name: 'Night Optics', version: '2.0.3', sizeBytes: 50 * MB };
const ZULU: ModSpec = { dir: 'ZuluComms_C0FFEE0012345678', guid: 'C0FFEE0012345678', name: 'Zulu Comms', version: '0.9.1', sizeBytes: 12 * MB };
const md5 = (text: string) => createHash('md5').update(text).digest('hex');
const pm = (m: { guid: string; name: string }, version: string | null = null) => ({ guid: m.guid, name: m.name, version });
const GHOST_A = { guid: '6A057A0000000001', name: 'Ghost A' };
const GHOST_B = { guid: '6A057B0000000002', name: 'Ghost B' };

type P = { id: string; name: string; description?: string; extraParams?: string; mods?: ReturnType<typeof pm>[] };
const PROFILES: P[] = [
  { id: 'p-alpha', name: 'ALPHA', description: 'Night raids on Everon', extraParams: '-maxFPS 90', mods: [pm(RHINO), pm(OPTICS)] },
  { id: 'p-ghost', name: 'GHOST', mods: [pm(GHOST_A), pm(GHOST_B, '1.4.0')] },
  { id: 'p-vanilla', name: 'VANILLA' },
  { id: 'p-mixed', name: 'Mixed bag', description: 'Two of them', extraParams: '-noSplash', mods: [pm(RHINO, '1.0.0'), pm(GHOST_A, '3.1')] },
  // A folder put by hand where TWIN's link would go blocks the link (see prepare).
  { id: 'p-twin', name: 'TWIN', mods: [pm(ZULU)] },
  // Sixty mods with unrelated ids and names make a share code of well over a thousand characters.
  {
    id: 'p-big', name: 'BIG',
    mods: Array.from({ length: 60 }, (_, i) => pm({ guid: md5(`g${i}`).slice(0, 16).toUpperCase(), name: `Pack ${md5(`n${i}`).slice(0, 10)}` }, `1.${i}.0`))
  }
];

const profileRecord = (p: P) => ({
  id: p.id, name: p.name, description: p.description ?? '', mods: p.mods ?? [], extraParams: p.extraParams ?? '',
  createdAt: '2026-05-30T18:12:04+00:00', updatedAt: '2026-05-30T18:12:04+00:00'
});
const PROFILES_FILE = '.config/TWLauncher/profiles.json';

const hosts = withSharedDevhosts({
  shared: {
    files: {
      ...addonFiles(RHINO), ...addonFiles(OPTICS), ...addonFiles(ZULU),
      [PROFILES_FILE]: JSON.stringify(PROFILES.map(profileRecord), null, 2)
    }
  }
});

const test = hosts
  // The shared devhost with its library, a version cache, a hand-placed file and server pins.
  .extend<{}, { host: Devhost }>({
    host: [
      async ({ shared: h }, use) => {
        await setLibrary(h, join(h.home, 'Library'));
        for (const v of ['2.0.2', '2.0.3']) put(h, `Library/cache/mods/${OPTICS.guid}/${v}/`);
        put(h, `Library/profiles/p-twin/addons/${ZULU.dir}/placed-by-hand`, 'x');
        const state = await h.invoke('get_app_state');
        const config = (state.result as { config: Record<string, unknown> }).config;
        const pins = { 'srv-1': 'p-alpha', 'srv-2': 'p-ghost', 'srv-3': 'p-ghost', 'srv-4': 'p-vanilla' };
        const saved = await h.invoke('save_config', { config: { ...config, serverProfilePins: pins } });
        if (!saved.ok) throw new Error(String(saved.error));
        await use(h);
      },
      { scope: 'worker' }
    ]
  })
  .extend<{ openProfiles: (before?: (page: Page) => Promise<unknown>) => Promise<{ h: Devhost; page: Page }> }>({
    openProfiles: async ({ host: h, open }, use) => {
      await use(async (before) => {
        const page = await open(h, { path: '/profiles', before });
        await page.getByRole('article').first().waitFor();
        return { h, page };
      });
    }
  });

const card = (page: Page, name: string) => page.getByRole('article', { name, exact: true });
const stored = (h: Devhost) => JSON.parse(readFileSync(join(h.home, PROFILES_FILE), 'utf8')) as ReturnType<typeof profileRecord>[];
/** Takes a profile out of the file behind the page's back (the page still shows it). */
function dropFromFile(h: Devhost, id: string) {
  put(h, PROFILES_FILE, JSON.stringify(stored(h).filter((p) => p.id !== id), null, 2));
}
/** A folder where the profile store writes its temporary file: every write then fails. */
const blockWrites = (h: Devhost) => put(h, `${PROFILES_FILE}.tmp/`);
const unblockWrites = (h: Devhost) => rmSync(join(h.home, `${PROFILES_FILE}.tmp`), { recursive: true, force: true });

test('profiles: cards show meta lines with sizes and pins', async ({ shot, openProfiles, shared }) => {
  const { page } = await openProfiles();
  await page.getByText('Isolated loadouts — no shared state, no corruption').waitFor();
  const meta = async (name: string) => (await card(page, name).locator('.meta').textContent())?.trim();
  equal(await meta('ALPHA'), '2 mods · 750 MB · pinned to 1 server', 'ALPHA');
  equal(await meta('GHOST'), '2 mods · 1 KB · pinned to 2 servers', 'mods all absent');
  equal(await meta('VANILLA'), '0 mods · official servers, PS5-compatible lobbies', 'no mods, though pinned');
  await card(page, 'ALPHA').getByText('Night raids on Everon').waitFor();
  equal((await card(page, 'ALPHA').locator('.params').textContent())?.trim(), 'Launch params: -maxFPS 90', 'params line');
  equal(await card(page, 'ALPHA').getByRole('button').allTextContents().then((b) => b.map((s) => s.trim())), ['Activate', 'Edit', 'Duplicate', 'Share code', 'Delete'], 'buttons of a ready card');
  await card(page, 'ALPHA').getByRole('button', { name: 'Delete profile ALPHA' }).waitFor();
  await page.getByRole('button', { name: /\+ NEW PROFILE/ }).waitFor();
  await shot(page, 'profiles-screen');
});

test('profiles: activation links the mods on disk with one notice; missing mods, notes and failures are told', async ({ openProfiles }) => {
  const { h, page } = await openProfiles();
  await card(page, 'ALPHA').getByRole('button', { name: 'Activate' }).click();
  equal(await waitToast(page, 'ok', 'ALPHA active'), '2 linked, 0 copied.', 'activation notice');
  await card(page, 'ALPHA').getByText('active', { exact: true }).waitFor();
  equal(await card(page, 'ALPHA').getByRole('button').allTextContents().then((b) => b.map((s) => s.trim())), ['Share code', 'Edit', 'Duplicate', 'Delete'], 'buttons of the active card');
  await sleep(400);
  equal(await toastTitles(page), ['ALPHA active'], 'one notice only');
  const links = join(h.home, 'Library/profiles/p-alpha/addons');
  for (const m of [RHINO, OPTICS]) {
    check(lstatSync(join(links, m.dir)).isSymbolicLink(), `${m.dir} linked`);
    check(readlinkSync(join(links, m.dir)).includes(m.dir), `${m.dir} points at the mod`);
  }
  await clearToasts(page);

  await card(page, 'GHOST').getByRole('button', { name: 'Activate' }).click();
  equal(await waitToast(page, 'ok', 'GHOST active'), '0 linked, 0 copied. 2 missing — fetched in lobby: Ghost A, Ghost B', 'missing mods');
  await card(page, 'ALPHA').getByText('ready', { exact: true }).waitFor();

  await card(page, 'TWIN').getByRole('button', { name: 'Activate' }).click();
  const notes = await waitToast(page, 'info', 'Activation notes');
  check(notes?.startsWith('Link failed for Zulu Comms ('), `notes: ${notes}`);
  equal(await waitToast(page, 'ok', 'TWIN active'), '0 linked, 0 copied.', 'nothing linked');

  dropFromFile(h, 'p-vanilla');
  await card(page, 'VANILLA').getByRole('button', { name: 'Activate' }).click();
  equal(await waitToast(page, 'error', 'Activation failed'), 'Profile not found.', 'activation failure');
  check(!(await card(page, 'VANILLA').getByRole('button', { name: 'Activate' }).isDisabled()), 'the button is free again');
  put(h, PROFILES_FILE, JSON.stringify([...stored(h), profileRecord(PROFILES[2])], null, 2));
});

test('profiles: the share dialog shows a code that decodes to the profile; Copy copies exactly it; long codes wrap inside', async ({ shot, openProfiles }) => {
  const { h, page } = await openProfiles();
  const open = card(page, 'ALPHA').getByRole('button', { name: 'Share code' });
  await open.focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'Share code' });
  await dialog.waitFor();
  await dialog.getByText('ALPHA', { exact: true }).waitFor();
  await dialog.getByText('MODS, PINNED VERSIONS AND LAUNCH PARAMS INCLUDED').waitFor();
  const code = (await dialog.locator('.code').textContent())!;
  check(code.startsWith('TW1'), `code ${code}`);
  const decoded = await h.invoke('import_preset', { code });
  const preview = decoded.result as { name: string; description: string; mods: unknown[]; extraParams: string };
  equal([preview.name, preview.description, preview.mods, preview.extraParams], ['ALPHA', 'Night raids on Everon', [pm(RHINO), pm(OPTICS)], '-maxFPS 90'], 'decoded code');

  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  equal(await focusedName(page), 'Copy code', 'Tab reaches Copy code');
  await page.keyboard.press('Enter');
  equal(await waitToast(page, 'ok', 'Code copied'), `${code.length} characters on the clipboard`, 'notice body');
  equal(await page.evaluate(() => navigator.clipboard.readText()), code, 'clipboard');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  equal(await focusedName(page), 'Share code', 'focus back on the card button');

  // A code of over a thousand characters stays one word and inside the window.
  await card(page, 'BIG').getByRole('button', { name: 'Share code' }).click();
  await dialog.waitFor();
  const long = (await dialog.locator('.code').textContent())!;
  check(long.length > 1000 && !/\s/.test(long), `a long code without blanks (${long.length})`);
  const box = (await dialog.boundingBox())!;
  check(box.width <= 1280 - 80 && box.x >= 0, `dialog width ${box.width}`);
  const overflow = await dialog.locator('.code').evaluate((el) => el.scrollWidth - el.clientWidth);
  equal(overflow, 0, 'no horizontal overflow of the code');
  await shot(page, 'profiles-share-long-code');
  await dialog.getByRole('button', { name: 'Copy code' }).click();
  equal(await page.evaluate(() => navigator.clipboard.readText()), long, 'long code copied whole');
  await dialog.getByRole('button', { name: 'Close', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });

  // Export of a profile that is gone from the store.
  const before = stored(h);
  dropFromFile(h, 'p-vanilla');
  await card(page, 'VANILLA').getByRole('button', { name: 'Share code' }).click();
  equal(await waitToast(page, 'error', 'Export failed'), 'Profile not found.', 'export failure');
  equal(await dialog.count(), 0, 'no dialog after a failed export');
  put(h, PROFILES_FILE, JSON.stringify(before, null, 2));
});

test('profiles: a refused clipboard leaves the code on screen and says so', async ({ openProfiles }) => {
  const { page } = await openProfiles((p) =>
    p.addInitScript(() => {
      Object.defineProperty(navigator.clipboard, 'writeText', { value: () => Promise.reject(new Error('denied')) });
    })
  );
  await card(page, 'ALPHA').getByRole('button', { name: 'Share code' }).click();
  const dialog = page.getByRole('dialog', { name: 'Share code' });
  await dialog.getByRole('button', { name: 'Copy code' }).click();
  equal(await waitToast(page, 'error', 'Clipboard unavailable'), 'Copy the code manually.', 'clipboard failure');
  check(await dialog.isVisible(), 'the dialog stays open');
});

test('profiles: the editor saves "night ops " as NIGHT OPS with a pinned version; Enter submits, Escape cancels', async ({ shot, openProfiles }) => {
  const { h, page } = await openProfiles();
  const open = page.getByRole('button', { name: '+ New profile', exact: true });
  await open.focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'New profile' });
  await dialog.waitFor();
  const create = dialog.getByRole('button', { name: 'Create profile' });
  check(await create.isDisabled(), 'no name, no save');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  equal(await focusedName(page), '+ New profile', 'focus back after Escape');

  await page.keyboard.press('Enter');
  await dialog.waitFor();
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  equal(await page.evaluate(() => document.activeElement?.id), 'ed-name', 'Tab reaches the name field');
  await page.keyboard.type('   ');
  check(await create.isDisabled(), 'blanks are no name');
  await dialog.getByRole('textbox', { name: 'Name' }).fill('night ops ');
  await dialog.getByRole('textbox', { name: 'Extra parameters' }).fill(' -noSplash ');
  await dialog.getByText('Mods — 0 selected').waitFor();
  await dialog.getByRole('checkbox', { name: 'Night Optics' }).check();
  await dialog.getByRole('checkbox', { name: 'Rhino Armour' }).check();
  await dialog.getByText('Mods — 2 selected').waitFor();
  const version = dialog.getByRole('combobox', { name: 'Version for Night Optics' });
  equal(await version.locator('option').allTextContents(), ['latest installed', '2.0.2', '2.0.3'], 'version choices');
  await version.selectOption('2.0.2');
  equal(await dialog.getByRole('combobox', { name: 'Version for Rhino Armour' }).count(), 0, 'one cached version: no drop-down');
  await shot(page, 'profiles-editor');
  await dialog.getByRole('textbox', { name: 'Name' }).press('Enter');
  equal(await waitToast(page, 'ok', 'NIGHT OPS saved'), '2 mods in the loadout.', 'save notice');
  await dialog.waitFor({ state: 'detached' });
  equal(await focusedName(page), '+ New profile', 'focus back after saving');
  const saved = stored(h).find((p) => p.name === 'NIGHT OPS')!;
  check(/^prof-[0-9a-z]{1,7}$/.test(saved.id), `page-made id ${saved.id}`);
  equal([saved.extraParams, saved.mods], ['-noSplash', [pm(OPTICS, '2.0.2'), pm(RHINO)]], 'stored profile');
  equal(saved.createdAt.endsWith('Z'), true, 'creation time from the page');
  await card(page, 'NIGHT OPS').waitFor();
});

test('profiles: editing keeps mods that are not installed; Duplicate of ALPHA creates ALPHA COPY with a new id', async ({ openProfiles }) => {
  const { h, page } = await openProfiles();
  await card(page, 'GHOST').getByRole('button', { name: 'Edit' }).click();
  const dialog = page.getByRole('dialog', { name: 'Edit — GHOST' });
  await dialog.waitFor();
  await dialog.getByText('Mods — 2 selected').waitFor();
  equal(await dialog.getByRole('checkbox', { checked: true }).count(), 0, 'absent mods are not in the picker');
  await dialog.getByRole('checkbox', { name: 'Zulu Comms' }).check();
  await dialog.getByText('Mods — 3 selected').waitFor();
  await dialog.getByRole('textbox', { name: 'Name' }).fill('');
  // The title follows the name field.
  const renamed = page.getByRole('dialog', { name: 'Edit — profile' });
  await renamed.waitFor();
  check(await renamed.getByRole('button', { name: 'Save changes' }).isDisabled(), 'blank name');
  await renamed.getByRole('textbox', { name: 'Name' }).fill('GHOST');
  await dialog.getByRole('button', { name: 'Save changes' }).click();
  equal(await waitToast(page, 'ok', 'GHOST saved'), '3 mods in the loadout.', 'save notice');
  const ghost = stored(h).find((p) => p.id === 'p-ghost')!;
  equal(ghost.mods, [pm(GHOST_A), pm(GHOST_B, '1.4.0'), pm(ZULU)], 'absent mods kept, pins kept');
  equal(ghost.createdAt, '2026-05-30T18:12:04+00:00', 'creation time kept');

  await card(page, 'ALPHA').getByRole('button', { name: 'Duplicate' }).click();
  const dup = page.getByRole('dialog', { name: 'New profile' });
  equal(await dup.getByRole('textbox', { name: 'Name' }).inputValue(), 'ALPHA COPY', 'duplicate name');
  await dup.getByRole('button', { name: 'Create profile' }).click();
  await waitToast(page, 'ok', 'ALPHA COPY saved');
  await card(page, 'ALPHA COPY').waitFor();
  const copies = stored(h).filter((p) => p.name.startsWith('ALPHA'));
  equal(copies.length, 2, 'two profiles');
  check(copies[0].id !== copies[1].id, 'a new id');
  equal(copies[1].mods, copies[0].mods, 'the same mods');
});

test('profiles: failed writes keep the dialogs open; delete removes the card and clears the active mark', async ({ openProfiles }) => {
  const { h, page } = await openProfiles();
  blockWrites(h);
  try {
    await card(page, 'VANILLA').getByRole('button', { name: 'Edit' }).click();
    const editor = page.getByRole('dialog', { name: 'Edit — VANILLA' });
    await editor.getByRole('button', { name: 'Save changes' }).click();
    check((await waitToast(page, 'error', 'Save failed'))?.startsWith('Cannot write profiles ('), 'save failure');
    check(await editor.isVisible(), 'the editor stays open');
    await editor.getByRole('button', { name: 'Cancel' }).click();

    const open = card(page, 'VANILLA').getByRole('button', { name: 'Delete profile VANILLA' });
    await open.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Delete profile' });
    equal(
      (await dialog.locator('p.text').textContent())!.replace(/\s+/g, ' ').trim(),
      'The loadout VANILLA will be removed. Installed mods stay in the library — nothing is deleted from disk.',
      'delete text'
    );
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    equal(await focusedName(page), 'Delete profile VANILLA', 'focus back on Delete');
    await open.click();
    await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
    check((await waitToast(page, 'error', 'Delete failed'))?.startsWith('Cannot write profiles ('), 'delete failure');
    check(await dialog.isVisible(), 'the delete dialog stays open');
  } finally {
    unblockWrites(h);
  }
  const dialog = page.getByRole('dialog', { name: 'Delete profile' });
  await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
  equal(await waitToast(page, 'ok', 'VANILLA deleted'), 'The library is untouched — only the loadout is gone.', 'delete notice');
  await card(page, 'VANILLA').waitFor({ state: 'detached' });
  check(!stored(h).some((p) => p.id === 'p-vanilla'), 'gone from the file');

  // Deleting the active profile leaves no card marked active.
  const activate = card(page, 'TWIN').getByRole('button', { name: 'Activate' });
  if (await activate.count()) await activate.click();
  await card(page, 'TWIN').getByText('active', { exact: true }).waitFor();
  await card(page, 'TWIN').getByRole('button', { name: 'Delete profile TWIN' }).click();
  await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
  await waitToast(page, 'ok', 'TWIN deleted');
  await eventually(() => page.locator('article .tag.arc').count(), 0, 'active tags');
  const state = await h.invoke('get_app_state');
  equal((state.result as { config: { activeProfileId: string | null } }).config.activeProfileId, null, 'active id on disk');
});

test('profiles: import previews a pasted code with blanks, Apply needs a name, and creates the profile', async ({ shot, openProfiles }) => {
  const { h, page } = await openProfiles();
  const exported = await h.invoke('export_preset', { profileId: 'p-mixed' });
  const code = exported.result as string;
  const open = page.getByRole('button', { name: 'Import code' });
  await open.focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'Import preset' });
  await dialog.waitFor();
  const field = dialog.getByRole('textbox', { name: 'Paste code' });
  check(await dialog.getByRole('button', { name: 'Preview' }).isDisabled(), 'Preview needs a code');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  equal(await page.evaluate(() => document.activeElement?.id), 'imp-code', 'Tab reaches the code field');
  await field.fill('TW1abc0');
  await field.press('Enter');
  equal(await waitToast(page, 'error', 'Unknown code'), 'share code is not valid base58', 'bad code');

  await field.fill(`   ${code}   `);
  await field.press('Enter');
  await dialog.getByText('Mixed bag', { exact: true }).waitFor();
  await dialog.getByText('Two of them').waitFor();
  equal((await dialog.locator('.line').textContent())?.trim(), '2 MODS', 'mods line');
  // The code's launch parameters are shown in full, under their own heading, and not kept
  // unless ticked.
  const params = dialog.getByRole('region', { name: 'Launch parameters' });
  equal((await params.locator('p.params-text').textContent())?.trim(), '-noSplash', 'launch parameters shown');
  const keep = params.getByRole('checkbox', { name: 'Keep these launch parameters' });
  check(!(await keep.isChecked()), 'unticked by default');
  const list = async (name: string) => (await dialog.getByRole('region', { name }).getByRole('listitem').allTextContents()).map((s) => s.trim());
  await dialog.getByText('In library — 1').waitFor();
  await dialog.getByText('Needs download — 1').waitFor();
  equal(await list('In library'), ['Rhino Armour\u00a01.0.0'], 'present');
  equal(await list('Needs download'), ['Ghost A\u00a03.1'], 'needs download');
  const name = dialog.getByRole('textbox', { name: 'Profile name' });
  // "Mixed bag" is a profile already: the prefill is told apart from it.
  equal(await name.inputValue(), 'MIXED BAG (2)', 'name in capitals, numbered past the taken one');
  await shot(page, 'profiles-import-preview');
  const apply = dialog.getByRole('button', { name: 'Apply preset' });
  await name.fill('   ');
  check(await apply.isDisabled(), 'blank name keeps Apply disabled');

  // Back keeps the code; Cancel keeps it too until the head button opens the dialog afresh.
  await dialog.getByRole('button', { name: 'Back' }).click();
  equal(await field.inputValue(), `   ${code}   `, 'code kept');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  equal(await focusedName(page), 'Import code', 'focus back on Import code');
  await open.click();
  equal(await field.inputValue(), '', 'opened afresh from the head');
  await field.fill(code);
  await dialog.getByRole('button', { name: 'Preview' }).click();

  blockWrites(h);
  try {
    await name.fill('TANGO');
    await apply.click();
    check((await waitToast(page, 'error', 'Apply failed'))?.startsWith('Cannot write profiles ('), 'apply failure');
    check(await apply.isVisible(), 'the preview stays');
  } finally {
    unblockWrites(h);
  }
  await name.press('Enter');
  equal(await waitToast(page, 'ok', 'Preset applied'), '2 mods in the new profile.', 'apply notice');
  await dialog.waitFor({ state: 'detached' });
  await card(page, 'TANGO').waitFor();
  const tango = stored(h).find((p) => p.name === 'TANGO')!;
  equal(tango.mods, [pm(RHINO, '1.0.0'), pm(GHOST_A, '3.1')], 'applied mods');
  equal(tango.extraParams, '', 'parameters dropped without the tick');

  // Ticked, they are kept; the tick does not carry over to the next preview.
  await open.click();
  await field.fill(code);
  await field.press('Enter');
  await keep.check();
  await name.fill('KEEPER');
  await name.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  await card(page, 'KEEPER').waitFor();
  equal(stored(h).find((p) => p.name === 'KEEPER')!.extraParams, '-noSplash', 'parameters kept with the tick');
  await open.click();
  await field.fill(code);
  await field.press('Enter');
  check(!(await keep.isChecked()), 'unticked again for a new preview');
  await page.keyboard.press('Escape');
});

test('profiles: with no profiles the screen offers to build one', async ({ devhost, open }) => {
  const h = await devhost({});
  const page = await open(h, { path: '/profiles' });
  await page.getByText('No profiles yet. Build one, or paste a share code — the diff is shown first.').waitFor();
  await page.getByRole('button', { name: '+ New profile', exact: true }).last().click();
  const dialog = page.getByRole('dialog', { name: 'New profile' });
  await dialog.getByText('Library is empty — nothing to pick yet.').waitFor();
  check(existsSync(h.home), 'home in place');
});

test('profiles: a code whose name is taken imports as "(2)", and applying a taken name asks first', async ({ shot, openProfiles }) => {
  const { h, page } = await openProfiles();
  const code = (await h.invoke('export_preset', { profileId: 'p-mixed' })).result as string;
  const open = page.getByRole('button', { name: 'Import code' });
  const dialog = page.getByRole('dialog', { name: 'Import preset' });
  const field = dialog.getByRole('textbox', { name: 'Paste code' });
  const name = dialog.getByRole('textbox', { name: 'Profile name' });
  await open.click();
  equal(await field.getAttribute('placeholder'), 'TW1…', 'the placeholder shows what a code looks like');
  await field.fill(code);
  await field.press('Enter');
  equal(await name.inputValue(), 'MIXED BAG (2)', 'prefilled apart from "Mixed bag"');
  await name.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  await card(page, 'MIXED BAG (2)').waitFor();

  // Next time "(2)" is taken too; typing the taken name back asks before a look-alike is made.
  await open.click();
  await field.fill(code);
  await field.press('Enter');
  equal(await name.inputValue(), 'MIXED BAG (3)', 'the next free number');
  await name.fill('mixed bag');
  const before = stored(h).length;
  await dialog.getByRole('button', { name: 'Apply preset' }).click();
  const ask = dialog.getByRole('alert');
  await ask.getByText('A profile named MIXED BAG exists already.', { exact: false }).waitFor();
  equal(stored(h).length, before, 'nothing applied yet');
  await shot(page, 'profiles-import-name-taken');
  await dialog.getByRole('button', { name: 'Apply anyway' }).click();
  await dialog.waitFor({ state: 'detached' });
  equal(stored(h).filter((p) => p.name.toUpperCase() === 'MIXED BAG').length, 2, 'applied when told to');
  for (const p of stored(h).filter((p) => p.id !== 'p-mixed' && p.name.toUpperCase().startsWith('MIXED BAG'))) {
    await h.invoke('delete_profile', { id: p.id });
  }
});

test('profiles: a card counts missing mods and dependencies; saving without a dependency offers to add it', async ({ devhost, open, shot }) => {
  // Alpha needs Bravo (installed); Charlie needs Delta (not installed).
  const meta = (guid: string, name: string, deps: { id: string; name: string }[] = []) =>
    JSON.stringify({
      meta: {
        id: guid, name,
        versions: [{ version: '1.0.0', dependencies: deps.map((d) => ({ assetId: d.id, assetName: d.name, version: '1.0.0' })) }]
      }
    });
  const A = 'DE00000000000001', B = 'DE00000000000002', C = 'DE00000000000003', D = 'DE00000000000004';
  const addons = 'Documents/My Games/ArmaReforger/addons';
  const h = await devhost({
    files: {
      [`${addons}/Alpha_${A}/meta`]: meta(A, 'Alpha', [{ id: B, name: 'Bravo' }]),
      [`${addons}/Bravo_${B}/meta`]: meta(B, 'Bravo'),
      [`${addons}/Charlie_${C}/meta`]: meta(C, 'Charlie', [{ id: D.toLowerCase(), name: 'Delta' }]),
      [PROFILES_FILE]: JSON.stringify(
        [
          profileRecord({ id: 'p-a', name: 'ALPHA ONLY', description: '', extraParams: '', mods: [pm({ guid: A, name: 'Alpha' })] }),
          profileRecord({ id: 'p-c', name: 'CHARLIE', description: '', extraParams: '', mods: [pm({ guid: C, name: 'Charlie' }), pm({ guid: 'DE0000000000000F', name: 'Gone' })] })
        ],
        null,
        2
      )
    }
  });
  const page = await open(h, { path: '/profiles' });
  // Alpha's dependency is installed: nothing missing. Charlie's is not, and "Gone" is not either.
  await card(page, 'CHARLIE').getByText('2 mods missing', { exact: true }).waitFor();
  equal(await card(page, 'ALPHA ONLY').getByText(/missing/).count(), 0, 'nothing missing for ALPHA ONLY');

  await card(page, 'ALPHA ONLY').getByRole('button', { name: 'Edit' }).click();
  const editor = page.getByRole('dialog', { name: /^Edit/ });
  // The filter box narrows the picker.
  const filter = editor.getByRole('searchbox', { name: 'Filter the installed mods' });
  await filter.fill('brav');
  equal((await editor.locator('.pick .name').allInnerTexts()).map((s) => s.trim()), ['Bravo'], 'filtered picker');
  await filter.fill('');
  await editor.getByRole('button', { name: 'Save changes' }).click();
  const offer = editor.getByRole('alert');
  await offer.getByText('Alpha needs Bravo', { exact: true }).waitFor();
  equal(stored(h).find((p) => p.id === 'p-a')!.mods.length, 1, 'not saved before the answer');
  await shot(page, 'profiles-dependency-offer');
  await editor.getByRole('button', { name: 'Add it and save' }).click();
  await editor.waitFor({ state: 'detached' });
  equal(stored(h).find((p) => p.id === 'p-a')!.mods.map((m) => m.guid), [A, B], 'saved with the dependency');
});
