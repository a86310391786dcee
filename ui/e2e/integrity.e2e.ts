// A damaged mod in a player's home: a failed check is kept and every view uses it (the row, the
// Integrity cards, the repair list, the crash card's link, pre-flight), until the mod's files
// change; and a repair of a mod present twice sets aside both copies, whose folders can then be
// deleted from the repair dialog.
import { readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { check, equal, eventually } from './checks.ts';
import type { Devhost } from './devhost.ts';
import { test } from './fixtures.ts';
import { addonAt, CRACKED, KITCHEN, linkSecondLibrary, MODS, PREFIX_ADDONS, playerHome } from './player-home.ts';
import { directoryOf, startRelay, startWorkshop } from './relay.ts';
import { clearToasts, put, setLibrary, waitToast } from './screens.ts';

const relay = await startRelay(directoryOf(500));
const workshop = await startWorkshop({});

/** The player's home with a library folder chosen (empty: the mods stay in the game's folder). */
async function playerHost(devhost: (f?: object) => Promise<Devhost>, extra: Record<string, string> = {}): Promise<Devhost> {
  const h = await devhost({ files: { ...playerHome(), ...extra }, args: ['--battlemetrics', relay.url, '--workshop', workshop] });
  await linkSecondLibrary(h, (rel, text) => put(h, rel, text));
  await setLibrary(h, join(h.home, 'Library'));
  put(h, 'Library/addons/');
  return h;
}

const rowOf = (page: Page, name: string) => page.getByRole('row').filter({ has: page.getByText(name, { exact: true }) });
const tagOf = async (page: Page, name: string) => (await rowOf(page, name).locator('.tag').textContent())?.trim();

async function openMods(open: (h: Devhost, o?: object) => Promise<Page>, h: Devhost, path = '/mods'): Promise<Page> {
  const page = await open(h, {
    path,
    // The last session was on the server whose one mod is the damaged one.
    before: (p: Page) =>
      p.addInitScript((text) => localStorage.setItem('tw.lastSession', text), JSON.stringify({
        serverId: '505', serverName: 'Kitchen Only', connect: '127.0.0.8:2001', scenario: 'GM Everon', modCount: 1,
        profileId: null, profileName: null, at: new Date(Date.now() - 3600_000).toISOString()
      }))
  });
  await page.getByRole('heading', { level: 1 }).waitFor();
  return page;
}

test('integrity: a failed check shows in the row, both Integrity cards, the repair list, the crash card’s link and pre-flight, until the files change', async ({ devhost, open, shot }) => {
  const h = await playerHost(devhost);
  const page = await openMods(open, h);
  await page.getByText(`${MODS.length} installed`, { exact: false }).waitFor();
  equal(await tagOf(page, KITCHEN.name), 'current', 'the game does not know the data is damaged');
  await page.getByText('1 addon failed checksum on last scan.').waitFor();

  await rowOf(page, KITCHEN.name).getByRole('button', { name: 'Verify' }).click();
  equal(await waitToast(page, 'error', `${KITCHEN.name} failed verification`), 'data.pak (sha512 mismatch)', 'the check');
  await clearToasts(page);
  // Kept, not forgotten with the toast: the row, the card and the repair list use it, and so
  // does a fresh scan (the native side keeps it).
  for (const when of ['after the check', 'after a rescan']) {
    await eventually(() => tagOf(page, KITCHEN.name), 'failed check', `row ${when}`);
    await page.getByText('2 addons failed checksum on last scan.').waitFor();
    if (when === 'after the check') {
      await shot(page, 'mods-failed-check');
      await page.getByRole('button', { name: 'Rescan addons' }).click();
      await page.getByRole('status', { name: 'Scanning addons' }).waitFor({ state: 'detached' });
    }
  }
  await page.getByRole('button', { name: 'Quarantine & repair' }).click();
  const dialog = page.getByRole('dialog', { name: 'Quarantine & repair' });
  equal(
    (await dialog.getByRole('radio').evaluateAll((els) => els.map((e) => e.closest('label')!.textContent!.replace(/\s+/g, ' ').trim()))).map((t) => t.replace(/ \d+ (min|h) ago| just now/, ' …')),
    [`${CRACKED.name} Flagged corrupted by the game`, `${KITCHEN.name} Failed its check … — 1 bad file: data.pak (sha512 mismatch)`],
    'the repair list'
  );
  await page.keyboard.press('Escape');

  // Home: the Integrity card counts it, and pre-flight of the server that needs it says so.
  await page.getByRole('link', { name: 'Signal' }).click();
  await page.getByRole('article', { name: 'Integrity' }).getByText('2 addons failed checksum on last scan.', { exact: false }).waitFor();
  await page.getByText('Pre-flight: 0/1 current — 1 installed, failed its check', { exact: true }).waitFor();
  const report = (await h.invoke('preflight', { serverMods: [{ modId: KITCHEN.guid, name: KITCHEN.name, version: '1.0.0' }], profileId: null })).result as {
    items: { status: string }[];
    okCount: number;
  };
  equal([report.items[0].status, report.okCount], ['failedCheck', 0], 'pre-flight answer');

  // The crash card names the mod and its link opens Mods on it alone, its row focused.
  await page.getByRole('link', { name: 'Diagnostics' }).click();
  const crash = page.locator('section.crash');
  await crash.getByText(`${KITCHEN.name}`, { exact: true }).waitFor();
  await crash.getByRole('button', { name: 'Open Mods — quarantine & repair' }).click();
  await page.waitForURL(new RegExp(`/mods\\?mod=${KITCHEN.guid}`));
  await eventually(() => page.locator('tbody tr').count(), 1, 'one row shown');
  equal(await page.getByRole('textbox', { name: 'Filter installed mods' }).inputValue(), KITCHEN.guid, 'filtered to the mod');
  await eventually(() => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.guid ?? ''), KITCHEN.guid, 'its row focused');

  // New data (the game fetched it again, intact): the old verdict no longer holds.
  const dir = join(h.home, PREFIX_ADDONS, KITCHEN.dir);
  writeFileSync(join(dir, 'data.pak_manifest.json'), addonAt(PREFIX_ADDONS, { ...KITCHEN, manifestOf: undefined })[`${PREFIX_ADDONS}/${KITCHEN.dir}/data.pak_manifest.json`]);
  await page.getByRole('textbox', { name: 'Filter installed mods' }).fill('');
  await page.getByRole('button', { name: 'Rescan addons' }).click();
  await eventually(() => tagOf(page, KITCHEN.name), 'current', 'the row after the files changed');
  await page.getByText('1 addon failed checksum on last scan.').waitFor();
});

test('integrity: repairing a mod present in the library and the game folder leaves no copy after a rescan; the quarantine can be deleted', async ({ devhost, open, shot }) => {
  // The game-flagged mod also has a copy in the library (moved there earlier, say).
  const h = await playerHost(devhost, addonAt('Library/addons', CRACKED));
  const page = await openMods(open, h);
  await eventually(() => tagOf(page, CRACKED.name), 'corrupted', 'the row');
  await rowOf(page, CRACKED.name).getByRole('button', { name: 'Repair' }).click();
  const dialog = page.getByRole('dialog', { name: 'Quarantine & repair' });
  await dialog.getByText('NOTHING QUARANTINED').waitFor();
  await dialog.getByRole('button', { name: 'Quarantine & repair' }).click();
  equal(
    await waitToast(page, 'ok', `${CRACKED.name} repaired`),
    'Quarantined 2 copies: library, game folder — the game will re-download this addon on next join.',
    'the notice says which copies'
  );
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Rescan addons' }).click();
  await page.getByRole('status', { name: 'Scanning addons' }).waitFor({ state: 'detached' });
  await page.getByText(`${MODS.length - 1} installed`, { exact: false }).waitFor();
  equal(await rowOf(page, CRACKED.name).count(), 0, 'no copy shows through');
  equal(await page.locator('tbody .tag.blood').count(), 0, 'nothing marked corrupted');
  const quarantined = (root: string) => readdirSync(join(h.home, root)).filter((n) => n.includes('.corrupt-'));
  equal([quarantined('Library/addons').length, quarantined(PREFIX_ADDONS).length], [1, 1], 'one quarantined folder in each root');

  // The folders are listed with their size, and deleting them asks first.
  await page.getByText('2 FOLDERS QUARANTINED', { exact: false }).waitFor();
  await page.getByRole('button', { name: 'Review quarantine' }).click();
  const folders = dialog.locator('.folders li');
  await eventually(() => folders.count(), 2, 'both folders listed');
  equal(
    (await folders.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').replace(/\.corrupt-\S+/, '.corrupt-…').trim()),
    [`${CRACKED.dir}.corrupt-… library · 2 KB`, `${CRACKED.dir}.corrupt-… game folder · 2 KB`],
    'folder, place and size'
  );
  await page.waitForTimeout(300); // the dialog's fade-in
  await shot(page, 'mods-repair-quarantine');
  await dialog.getByRole('button', { name: 'Delete quarantined files' }).click();
  await dialog.getByText('Delete 2 folders (', { exact: false }).waitFor();
  equal([quarantined('Library/addons').length, quarantined(PREFIX_ADDONS).length], [1, 1], 'nothing deleted before the answer');
  await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
  const freed = await waitToast(page, 'ok', 'Quarantined files deleted');
  check(/^2 folders · \d+ KB freed$/.test(freed ?? ''), `the notice: ${freed}`);
  await dialog.getByText('NOTHING QUARANTINED').waitFor();
  equal([quarantined('Library/addons').length, quarantined(PREFIX_ADDONS).length], [0, 0], 'both folders gone');
  check(readdirSync(join(h.home, PREFIX_ADDONS)).length === MODS.length - 1, 'the other mods stay');
});
