// The Mods screen against the real devhost: a game with four installed mods (one with two cached
// versions, one whose data no longer matches its manifest, one whose "enabled" flag the game
// left null), a library folder holding the version cache, and a loopback fake of the workshop.
import { existsSync, readdirSync, readFileSync, renameSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import type { Page, Request } from '@playwright/test';
import { check, equal, eventually } from './checks.ts';
import { type Devhost, waitForEvents } from './devhost.ts';
import { withSharedDevhosts } from './fixtures.ts';
import { ADDONS, addonFiles, clearToasts, focusedName, put, setLibrary, settingsFile, toastTitles, waitToast, type ModSpec } from './screens.ts';

const MB = 1024 * 1024;
const RHINO: ModSpec = { dir: 'RhinoArmour_5965550F24A0C152', guid: '5965550F24A0C152', name: 'Rhino Armour', version: '1.1.0', sizeBytes: 700 * MB };
const OPTICS: ModSpec = { dir: 'NightOptics_59655ABCDE000001', guid: '59655ABCDE000001', name: 'Night Optics', version: '2.0.3', sizeBytes: 50 * MB };
// Same length, other bytes: only the digest tells.
const KITCHEN: ModSpec = { dir: 'FieldKitchen_A1B2C3D4E5F60718', guid: 'A1B2C3D4E5F60718', name: 'Field Kitchen', version: '1.0.0', sizeBytes: 480 * MB, data: 'soup', manifestOf: 'stew' };
const ZULU: ModSpec = { dir: 'ZuluComms_C0FFEE0012345678', guid: 'C0FFEE0012345678', name: 'Zulu Comms', version: '0.9.1', sizeBytes: 12 * MB };
const CACHE: Record<string, string[]> = { [RHINO.guid]: ['1.0.0', '1.1.0'], [OPTICS.guid]: ['2.0.3'], [KITCHEN.guid]: ['1.0.0'], [ZULU.guid]: ['0.9.1'] };

// ---- the fake workshop: one build id, catalogue pages by query, assets by id ----
const searches: { query: string | null; at: number }[] = [];
const THUMB = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="44" height="44"><rect width="44" height="44" fill="#1e8fa0"/></svg>');
const RHINO_ASSET = {
  id: '5965550F24A0C152', name: 'Rhino Armour', summary: 'Heavier plates for the Rhino and its crew.',
  author: { username: 'kex', name: 'Kex' }, currentVersion: { number: '1.1.0', totalFileSize: 700 * MB },
  averageRating: 4.26, subscriberCount: 12345, tags: ['Vehicles', { name: 'Armour' }], thumbnail: THUMB
};
const CATALOGUE: Record<string, unknown[]> = {
  rhino: [RHINO_ASSET],
  convoy: [
    { id: '1111AAAA2222BBBB', name: 'Convoy Ops', summary: 'Escort missions across Everon with scripted ambushes, a long summary that runs to two lines and beyond so that it is cut.', author: 'tarn', currentVersionNumber: '3.2', currentVersionSize: 3 * 1024 * MB },
    { id: '3333CCCC4444DDDD', name: 'Convoy Trucks', author: null },
    { id: 'BROKEN0000000000', name: 'Broken Page', author: 'nobody', currentVersionNumber: '0.1' }
  ],
  nothing: []
};
const RHINO_DETAIL = {
  ...RHINO_ASSET,
  description: 'Adds armour plates.\nWorks with every Rhino variant.',
  dependencies: [{ id: '5965550F24A0C152-DEP', name: 'Core Plates' }, { assetId: 'AAAA000011112222', assetName: 'Crew Kit' }],
  versions: [
    { version: '1.1.0', gameVersion: '1.2.1', totalFileSize: 700 * MB, createdAt: '2026-06-03T12:00:00Z' },
    { number: '1.0.0', createdAt: '2026-01-20T12:00:00Z' }
  ],
  scenarios: [{ id: 'S1', name: 'Not shown' }]
};

const workshop = await new Promise<string>((resolve) => {
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://x');
    const json = (status: number, body: unknown) => {
      res.writeHead(status, { 'content-type': 'application/json' });
      res.end(JSON.stringify(body));
    };
    if (url.pathname === '/workshop') {
      res.writeHead(200, { 'content-type': 'text/html' });
      return res.end('<html><script id="__NEXT_DATA__">{"buildId":"b1","page":"/workshop"}</script></html>');
    }
    if (url.pathname === '/_next/data/b1/workshop.json') {
      const query = url.searchParams.get('search');
      searches.push({ query, at: Date.now() });
      if (query === 'fail') return json(503, {});
      const rows = CATALOGUE[query ?? ''] ?? [];
      return json(200, { pageProps: { assets: { rows, count: rows.length } } });
    }
    if (url.pathname === '/_next/data/b1/workshop/5965550F24A0C152.json') return json(200, { pageProps: { asset: RHINO_DETAIL } });
    return json(500, {});
  });
  server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${(server.address() as AddressInfo).port}`));
  server.unref();
});

const hosts = withSharedDevhosts({
  shared: {
    files: {
      ...addonFiles(RHINO), ...addonFiles(OPTICS), ...addonFiles(KITCHEN), ...addonFiles(ZULU),
      ...settingsFile(ZULU.guid, { m_bIsEnabled: null, m_bIsFavorite: false }),
      // A folder where the game's settings file writes its temporary copy: saving that flag fails.
      [`${ADDONS}/../profile/.save/app1874880_user1/workshop/I${OPTICS.guid}.json.tmp/keep`]: '',
    },
    args: ['--workshop', workshop]
  }
});

const test = hosts
  // The shared devhost with its library folder and version cache in place.
  .extend<{}, { host: Devhost }>({
    host: [
      async ({ shared: h }, use) => {
        await setLibrary(h, join(h.home, 'Library'));
        for (const [guid, versions] of Object.entries(CACHE)) for (const v of versions) put(h, `Library/cache/mods/${guid}/${v}/`);
        // Profiles that use some of the mods (the store's file, as the profile commands write it).
        const profiles = [
          { id: 'p-alpha', name: 'ALPHA', mods: [RHINO, KITCHEN] },
          { id: 'p-bravo', name: 'BRAVO', mods: [RHINO] }
        ].map((p) => ({
          id: p.id, name: p.name, description: '', extraParams: '', createdAt: '', updatedAt: '',
          mods: p.mods.map((m) => ({ guid: m.guid, name: m.name, version: null }))
        }));
        put(h, '.config/TWLauncher/profiles.json', JSON.stringify(profiles));
        await use(h);
      },
      { scope: 'worker' }
    ]
  })
  .extend<{ openMods: (before?: (page: Page) => Promise<unknown>) => Promise<{ h: Devhost; page: Page }> }>({
    openMods: async ({ host: h, open }, use) => {
      await use(async (before) => {
        const page = await open(h, { path: '/mods', before });
        await page.getByRole('table').waitFor();
        return { h, page };
      });
    }
  });

const rowOf = (page: Page, name: string) => page.getByRole('row').filter({ has: page.getByText(name, { exact: true }) });
const modNames = async (page: Page) => (await page.locator('tbody tr td:first-child > div:first-child').allTextContents()).map((s) => s.trim());

test('mods: head, cards and the installed table come from the library', async ({ shot, openMods }) => {
  const { page } = await openMods();
  await page.getByText('4 installed · 1 version held in cold storage', { exact: true }).waitFor();
  await page.getByRole('heading', { name: 'Mods', level: 1 }).waitFor();
  const storage = page.locator('.card').filter({ hasText: 'Mod library —' });
  check((await storage.locator('.label').textContent())!.includes('/Library'), 'storage names the library folder');
  equal((await storage.locator('.figure').textContent())!.replace(/\s+/g, ' ').trim(), '1.2 GB', 'total size');
  equal((await page.locator('.card').filter({ hasText: 'Version cache' }).locator('.figure').textContent())!.replace(/\s+/g, ' ').trim(), '1 held', 'held versions');
  await page.getByText('All addons match their manifests. Last scan clean.').waitFor();
  await page.getByText('NOTHING QUARANTINED').waitFor();

  equal(await modNames(page), ['Field Kitchen', 'Night Optics', 'Rhino Armour', 'Zulu Comms'], 'rows in the inventory order');
  const cells = async (name: string) => (await rowOf(page, name).locator('td').allTextContents()).map((s) => s.replace(/\s+/g, ' ').trim());
  equal((await cells('Rhino Armour')).slice(0, 6), ['Rhino Armour 5965550F24A0C152', '1.1.0', '1.0.0 · 1.1.0', '700 MB', '2 profiles', 'multi-version'], 'Rhino row');
  equal((await cells('Field Kitchen')).slice(0, 6), ['Field Kitchen A1B2C3D4E5F60718', '1.0.0', '1.0.0', '480 MB', '1 profile', 'current'], 'Kitchen row');
  equal((await cells('Zulu Comms'))[4], 'none', 'unused mod');
  equal(await page.getByRole('columnheader', { name: 'Actions' }).count(), 1, 'an Actions heading for screen readers');
  await shot(page, 'mods-screen');
});

test('mods: the filter matches names and GUIDs in any case; the state filter narrows', async ({ openMods }) => {
  const { page } = await openMods();
  const filter = page.getByRole('textbox', { name: 'Filter installed mods' });
  const state = page.getByRole('combobox', { name: 'Filter mods by state' });
  const cases: [string, string, string[]][] = [
    ['5965', 'all', ['Night Optics', 'Rhino Armour']],
    ['59655abcde', 'all', ['Night Optics']],
    ['KITCHEN', 'all', ['Field Kitchen']],
    ['', 'multi', ['Rhino Armour']],
    ['', 'unused', ['Night Optics', 'Zulu Comms']],
    ['5965', 'unused', ['Night Optics']],
    ['', 'corrupted', []]
  ];
  for (const [text, value, names] of cases) {
    await filter.fill(text);
    await state.selectOption(value);
    if (names.length === 0) await page.getByText('Nothing matches that filter.').waitFor();
    else await eventually(() => modNames(page), names, `filter ${JSON.stringify(text)} / ${value}`);
  }
});

test('mods: the switch of a mod whose flag is null sends false and the game file changes; a failed save says so', async ({ settings, openMods }) => {
  const sent: unknown[] = [];
  const { h, page } = await openMods((p) =>
    p.route('**/api/invoke/set_mod_user_state', async (route) => {
      sent.push((route.request() as Request).postDataJSON());
      await route.continue();
    })
  );
  const on = page.getByRole('switch', { name: 'Disable Zulu Comms' });
  equal(await on.getAttribute('aria-checked'), 'true', 'a null flag shows on');
  await on.click();
  const off = page.getByRole('switch', { name: 'Enable Zulu Comms' });
  await off.waitFor();
  equal(await off.getAttribute('aria-checked'), 'false', 'switched off');
  equal(sent, [{ guid: ZULU.guid, enabled: false, favorite: null }], 'arguments sent');
  const file = join(h.home, `Documents/My Games/ArmaReforger/profile/.save/app1874880_user1/workshop/I${ZULU.guid}.json`);
  equal(JSON.parse(readFileSync(file, 'utf8')).m_bIsEnabled, false, 'the game settings file');
  equal(await rowOf(page, 'Zulu Comms').locator('.name.off').count(), 1, 'a disabled mod is dimmed');
  // Back on with the keyboard, so the next run starts as this one did.
  await off.focus();
  await page.keyboard.press('Space');
  await page.getByRole('switch', { name: 'Disable Zulu Comms' }).waitFor();
  equal(JSON.parse(readFileSync(file, 'utf8')).m_bIsEnabled, true, 'switched back on');

  await page.getByRole('switch', { name: 'Disable Night Optics' }).click();
  const body = await waitToast(page, 'error', 'State not saved');
  check(body?.startsWith('Write failed ('), `body: ${body}`);
  equal(await page.getByRole('switch', { name: 'Disable Night Optics' }).getAttribute('aria-checked'), 'true', 'the value stays');
});

test('mods: Verify of a good and of a damaged mod; the row works while the page stays usable', async ({ openMods }) => {
  let release: () => void = () => {};
  const held = new Promise<void>((r) => (release = r));
  const { h, page } = await openMods((p) =>
    p.route('**/api/invoke/verify_mod', async (route) => {
      // Hold the good mod's answer back so the running state can be seen.
      if (((route.request() as Request).postDataJSON() as { guid: string }).guid === RHINO.guid) await held;
      await route.continue();
    })
  );
  const rhino = rowOf(page, 'Rhino Armour');
  await rhino.getByRole('button', { name: 'Verify' }).click();
  await rhino.getByRole('status', { name: 'Verifying' }).waitFor();
  // While it runs, the row's Verify gives way to its Cancel.
  await rhino.getByRole('button', { name: 'Cancel verification of Rhino Armour' }).waitFor();
  equal(await rhino.getByRole('button', { name: 'Verify', exact: true }).count(), 0, 'no Verify while it runs');
  // Meanwhile the rest of the page answers: another row verifies, the filter filters.
  await rowOf(page, 'Field Kitchen').getByRole('button', { name: 'Verify' }).click();
  equal(await waitToast(page, 'error', 'Field Kitchen failed verification'), 'data.pak (sha512 mismatch)', 'damaged mod');
  await page.getByRole('combobox', { name: 'Filter mods by state' }).selectOption('multi');
  await eventually(() => modNames(page), ['Rhino Armour'], 'filter while verifying');
  await page.getByRole('combobox', { name: 'Filter mods by state' }).selectOption('all');
  release();
  equal(await waitToast(page, 'ok', 'Rhino Armour verified'), '1 files — 1 file(s) verified clean.', 'good mod');
  await rhino.getByRole('status', { name: 'Verifying' }).waitFor({ state: 'detached' });
  check(!(await rhino.getByRole('button', { name: 'Verify' }).isDisabled()), 'Verify enabled again');

  // A mod gone from disk since the scan: the command fails.
  const dir = join(h.home, ADDONS, ZULU.dir);
  renameSync(dir, `${dir}.tmp`);
  try {
    await rowOf(page, 'Zulu Comms').getByRole('button', { name: 'Verify' }).click();
    equal(await waitToast(page, 'error', 'Verify failed'), `Mod ${ZULU.guid} not found in any addon directory.`, 'verify of a vanished mod');
  } finally {
    renameSync(`${dir}.tmp`, dir);
  }
});

test('mods: repair — an ok false answer closes the dialog, a failing call keeps it open, a quarantine removes the row', async ({ shot, openMods }) => {
  const BRIDGE: ModSpec = { dir: 'BrokenBridge_B0B0B0B0B0B0B0B0', guid: 'B0B0B0B0B0B0B0B0', name: 'Broken Bridge', version: '0.2.0', sizeBytes: 3 * MB, corrupted: true };
  let answerOkFalse = true;
  let holdScan: Promise<void> | null = null;
  let releaseScan = () => {};
  const { h, page } = await openMods(async (p) => {
    await p.route('**/api/invoke/scan_local_mods', async (route) => {
      if (holdScan) await holdScan;
      await route.continue();
    });
    await p.route('**/api/invoke/repair_mod', async (route) => {
      // The native command answers ok false only when the quarantine did not happen; the page's
      // rule for that answer is shown with a routed reply.
      if (!answerOkFalse) return route.continue();
      await route.fulfill({
        contentType: 'application/json',
        body: JSON.stringify({ ok: true, result: { guid: BRIDGE.guid, ok: false, checkedFiles: 0, badFiles: [], detail: 'The game holds the folder open.' } })
      });
    });
  });
  for (const [rel, text] of Object.entries(addonFiles(BRIDGE))) put(h, rel, text);
  // Field Kitchen's data no longer matches its manifest: a check says so (whatever ran before).
  equal((await h.invoke('verify_mod', { guid: KITCHEN.guid })).ok, true, 'the check ran');
  holdScan = new Promise((r) => (releaseScan = r));
  const rescan = page.getByRole('button', { name: 'Rescan addons' });
  await rescan.click();
  // While the scan runs: the scanning line in place of the table, and Rescan waits.
  await page.getByRole('status', { name: 'Scanning addons' }).waitFor();
  check(await rescan.isDisabled(), 'Rescan is disabled while scanning');
  holdScan = null;
  releaseScan();
  await page.getByText('5 installed · 1 version held in cold storage', { exact: true }).waitFor();
  // The game's flag and the launcher's failed check both count, and both are offered for repair.
  await page.getByText('2 addons failed checksum on last scan.').waitFor();
  equal((await rowOf(page, 'Broken Bridge').locator('.tag').textContent())?.trim(), 'corrupted', 'state tag');
  equal((await rowOf(page, 'Field Kitchen').locator('.tag').textContent())?.trim(), 'failed check', 'state tag of the failed check');

  // Keyboard: the card's button opens the dialog, Escape closes it, the focus goes back.
  const cardButton = page.locator('.card').getByRole('button', { name: 'Quarantine & repair' });
  await cardButton.focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'Quarantine & repair' });
  await dialog.waitFor();
  const choices = dialog.getByRole('radio');
  equal(await choices.count(), 2, 'both mods offered');
  check(await dialog.getByRole('radio', { name: /^Broken Bridge Flagged corrupted by the game$/ }).isChecked(), 'the first is chosen');
  await dialog.getByRole('radio', { name: /^Field Kitchen Failed its check .* — 1 bad file: data\.pak \(sha512 mismatch\)$/ }).waitFor();
  await shot(page, 'mods-repair-dialog');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  equal(await focusedName(page), 'Quarantine & repair', 'focus back on the card button');

  const rowRepair = rowOf(page, 'Broken Bridge').getByRole('button', { name: 'Repair' });
  await rowRepair.click();
  await dialog.getByRole('button', { name: 'Quarantine & repair' }).click();
  equal(await waitToast(page, 'error', 'Broken Bridge repair failed'), 'The game holds the folder open.', 'ok false body');
  await dialog.waitFor({ state: 'detached' });

  answerOkFalse = false;
  const dir = join(h.home, ADDONS, BRIDGE.dir);
  renameSync(dir, `${dir}.tmp`);
  await rowRepair.click();
  await dialog.getByRole('button', { name: 'Quarantine & repair' }).click();
  equal(await waitToast(page, 'error', 'Repair failed'), `Mod ${BRIDGE.guid} not found — nothing to repair.`, 'failing call');
  check(await dialog.isVisible(), 'a failing call keeps the dialog open');
  renameSync(`${dir}.tmp`, dir);

  await dialog.getByRole('button', { name: 'Quarantine & repair' }).click();
  const body = await waitToast(page, 'ok', 'Broken Bridge repaired');
  check(/^Quarantined to .*BrokenBridge_B0B0B0B0B0B0B0B0\.corrupt-\d+ — the game will re-download this addon on next join\.$/.test(body ?? ''), `body: ${body}`);
  await dialog.waitFor({ state: 'detached' });
  await rowOf(page, 'Broken Bridge').waitFor({ state: 'detached' });
  await page.getByText('4 installed · 1 version held in cold storage', { exact: true }).waitFor();
  check(readdirSync(join(h.home, ADDONS)).some((n) => n.startsWith(`${BRIDGE.dir}.corrupt-`)), 'the quarantined folder is on disk');
});

test('mods: workshop search waits 400 ms after the last key, counts results, clears without a request', async ({ shot, openMods }) => {
  const { page } = await openMods();
  const field = page.getByRole('searchbox', { name: 'Search workshop' });
  const before = searches.length;
  await field.pressSequentially('rhin', { delay: 60 });
  // Taken before the last key goes out, so the gap measured is never longer than the real one.
  const lastKey = Date.now();
  await field.press('o');
  await page.getByText('1 RESULT', { exact: true }).waitFor();
  const sent = searches.slice(before);
  equal(sent.map((s) => s.query), ['rhino'], 'one request for the whole word');
  check(sent[0].at - lastKey >= 395, `the request came ${sent[0].at - lastKey} ms after the last key`);
  const card = page.getByRole('button', { name: /Rhino Armour/ });
  equal((await card.locator('.meta').textContent())?.trim(), 'kex\u00a0· 1.1.0\u00a0· 700 MB', 'card meta line');
  equal(await card.locator('img').count(), 1, 'the thumbnail');

  await field.fill('convoy');
  await page.getByText('3 RESULTS', { exact: true }).waitFor();
  equal(await page.locator('button.asset .name').allTextContents(), ['Convoy Ops', 'Convoy Trucks', 'Broken Page'], 'result cards');
  await page.locator('button.asset').last().scrollIntoViewIfNeeded();
  await shot(page, 'mods-workshop-results');

  await field.fill('nothing');
  await page.getByText('The catalogue returned nothing for that query.').waitFor();

  await field.fill('fail');
  equal(await waitToast(page, 'error', 'Workshop unreachable'), 'Workshop request failed (HTTP 503)', 'search failure');

  await field.fill('convoy');
  await page.getByText('3 RESULTS', { exact: true }).waitFor();
  const count = searches.length;
  await field.fill('');
  await page.getByText('3 RESULTS', { exact: true }).waitFor({ state: 'detached' });
  await page.waitForTimeout(300);
  equal(searches.length, count, 'clearing the field sends nothing');
  equal(await page.locator('button.asset').count(), 0, 'no result cards');
});

test('mods: the asset dialog shows meta line, tags, description, dependencies and version history', async ({ shot, openMods }) => {
  const { page } = await openMods();
  const field = page.getByRole('searchbox', { name: 'Search workshop' });
  await field.fill('rhino');
  const card = page.getByRole('button', { name: /Rhino Armour/ });
  let release = () => {};
  const held = new Promise<void>((r) => (release = r));
  await page.route('**/api/invoke/workshop_get', async (route) => {
    await held;
    await route.continue();
  });
  await card.focus();
  await page.keyboard.press('Enter');
  // While the asset loads, the dialog is open under a neutral title with a spinner.
  await page.getByRole('dialog', { name: 'Workshop' }).getByRole('status', { name: 'Loading asset' }).waitFor();
  release();
  const dialog = page.getByRole('dialog', { name: 'Rhino Armour' });
  await dialog.locator('.meta').waitFor();
  equal(await dialog.locator('.meta').textContent(), 'kex\u00a0· v1.1.0\u00a0· 700 MB\u00a0· 12,345 subscribers\u00a0· rated 4.3', 'meta line');
  equal(await dialog.locator('.tag').allTextContents(), ['Vehicles', 'Armour'], 'tags');
  await dialog.getByText('Works with every Rhino variant.', { exact: false }).waitFor();
  const rows = async (name: string) => (await dialog.getByRole('list', { name }).getByRole('listitem').allTextContents()).map((s) => s.replace(/\s+/g, ' ').trim());
  equal(await rows('Dependencies'), ['Core Plates5965550F24A0C152-DEP', 'Crew KitAAAA000011112222'], 'dependencies');
  equal(await rows('Version history'), ['1.1.0game 1.2.1 · 03/06/2026', '1.0.020/01/2026'], 'version history');
  equal(await dialog.getByText('Not shown').count(), 0, 'scenarios are not listed');
  await shot(page, 'mods-asset-dialog');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  check((await focusedName(page)).startsWith('Rhino Armour'), 'focus back on the card');

  // An asset the site cannot give: a notice, and the dialog closes by itself.
  await field.fill('convoy');
  await page.getByRole('button', { name: /Broken Page/ }).click();
  equal(await waitToast(page, 'error', 'Workshop unreachable'), 'Workshop request failed (HTTP 500)', 'asset failure');
  await page.getByRole('dialog').waitFor({ state: 'detached' });
});

// Last in the file: the move changes where the shared devhost's library lives.
test('mods: the move dialog shows the space a move takes, copies the whole library to a new folder with the frame’s notices; a refused folder keeps it open', async ({ shot, openMods }) => {
  const { h, page } = await openMods();
  await waitForEvents(page, h);
  const open = page.getByRole('button', { name: 'Move library' });
  await open.focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'Move mod library' });
  await dialog.waitFor();
  const field = dialog.getByRole('textbox', { name: 'New library folder' });
  equal(await field.getAttribute('placeholder'), '/mnt/games/Reforger/addons', 'placeholder in the form of this platform');
  await dialog.getByRole('button', { name: 'Browse' }).waitFor();
  check(await dialog.getByRole('button', { name: 'Move library' }).isDisabled(), 'Move library needs a folder');
  await page.waitForTimeout(300); // let the dialog's fade-in finish
  await shot(page, 'mods-move-dialog');

  // Tab reaches the field from the dialog; a folder inside the game's addons is refused.
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  equal(await page.evaluate(() => document.activeElement?.id), 'move-folder', 'Tab reaches the folder field');
  await page.keyboard.type(join(h.home, ADDONS, 'inner'));
  await page.keyboard.press('Enter');
  equal(await waitToast(page, 'error', 'Migration failed'), 'The new library folder cannot lie inside the game addons directory.', 'refusal');
  check(await dialog.isVisible(), 'the dialog stays open after a failure');
  await clearToasts(page);

  // Before the player confirms, the dialog shows what the move takes against the target's free
  // space, and says that the whole library goes.
  const target = join(h.home, 'NewLibrary');
  const space = dialog.getByRole('status', { name: 'Space on the target' });
  const spaceText = async () => (await space.textContent())!.replace(/\s+/g, ' ').trim();
  await field.fill(target);
  await eventually(async () => /^\d+(\.\d)? [KMG]B needed · \d+(\.\d)? [KMG]B free$/.test(await spaceText()), true, 'space line');
  await dialog.getByText(`Everything in the library at ${join(h.home, 'Library')} — addons, cached versions and profiles — and the addons in the game's own folder are copied`, { exact: false }).waitFor();
  await shot(page, 'mods-move-dialog-space');

  // A target without room: the dialog says so and the move cannot be confirmed.
  await page.route('**/api/invoke/plan_library_move', (route) =>
    route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, result: { wholeLibrary: true, source: join(h.home, 'Library'), files: 9, neededBytes: 3 * 1024 ** 3, freeBytes: 1024 ** 3 } }) })
  );
  await field.fill(`${target}-small`);
  await eventually(spaceText, '3.0 GB needed · 1.0 GB free — not enough free space', 'too little room');
  check(await dialog.getByRole('button', { name: 'Move library' }).isDisabled(), 'a move that does not fit cannot be confirmed');
  await page.unroute('**/api/invoke/plan_library_move');

  await field.fill(target);
  await eventually(async () => (await spaceText()).endsWith(' free'), true, 'space line again');
  await page.keyboard.press('Enter');
  equal(
    await waitToast(page, 'ok', 'Library moved'),
    `The mod library now lives at ${target}. The old library at ${join(h.home, 'Library')} is left as it was; remove it when you no longer need it.`,
    'move notice names the old library'
  );
  await waitToast(page, 'ok', 'Copying mod library');
  await page.getByText('Library copied — every file is in the new folder.').waitFor();
  await dialog.waitFor({ state: 'detached' });
  equal(await focusedName(page), 'Move library', 'focus back on Move library');
  // The whole library came along: every cached version (the mods themselves stay in the game's folder).
  for (const [guid, versions] of Object.entries(CACHE)) for (const v of versions) check(existsSync(join(target, 'cache', 'mods', guid, v)), `${guid} ${v} cached in the new library`);
  check(existsSync(join(h.home, 'Library', 'cache', 'mods', RHINO.guid, '1.0.0')), 'the old library is left as it was');
  check((await page.locator('.card .label').first().textContent())!.includes(target), 'storage card shows the new folder');
  const state = await h.invoke('get_app_state');
  equal((state.result as { config: { libraryDir: string } }).config.libraryDir, target, 'libraryDir');
  check((await toastTitles(page)).length >= 2, 'both notices on screen');
  // The dialog opens again with the field cleared.
  await open.click();
  equal(await dialog.getByRole('textbox', { name: 'New library folder' }).inputValue(), '', 'field cleared after a move');
  await page.keyboard.press('Escape');
});
