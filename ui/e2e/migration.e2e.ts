// A library move started on the native side shows one notification that follows it.
import { waitForEvents } from './devhost.ts';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, equal, eventually } from './checks.ts';
import { test } from './fixtures.ts';
import { put } from './screens.ts';

test('migration: a running move shows one sticky toast that follows it to the end', async ({ devhost, open, shot }) => {
  const addons = 'Documents/My Games/ArmaReforger/addons';
  const host = await devhost({
    files: {
      [`${addons}/NightOptics_5E389BB9F58B79A6/meta`]: '{}\n',
      [`${addons}/NightOptics_5E389BB9F58B79A6/data.pak`]: 'pak\n'
    }
  });
  if (!(await host.has('migrate_library'))) {
    test.skip(true, 'the devhost has no migrate_library yet and offers no other way to send "migrate-progress"; the toasts are covered by src/routes/migration.test.ts');
  }
  const page = await open(host);
  await waitForEvents(page, host);
  const stack = page.getByRole('region', { name: 'Notifications' });
  const reply = await host.invoke('migrate_library', { newDir: `${host.home}/library` });
  if (!reply.ok) throw new Error(`migrate_library failed: ${reply.error}`);
  const toast = stack.locator('.toast', { hasText: 'Copying mod library' });
  await toast.getByText('Library copied — every file is in the new folder.').waitFor();
  await shot(page, 'migration-done');
  await toast.waitFor({ state: 'detached', timeout: 9000 });
});

test('migration: a move into another folder offers to remove what a cut-off move left, and removes only that', async ({ devhost, open, shot }) => {
  const addons = 'Documents/My Games/ArmaReforger/addons';
  const host = await devhost({
    files: {
      [`${addons}/NightOptics_5E389BB9F58B79A6/meta`]: '{}\n',
      [`${addons}/NightOptics_5E389BB9F58B79A6/data.pak`]: 'pak\n'
    }
  });
  if (!(await host.has('remove_cut_off_copies'))) test.skip(true, 'the devhost has no remove_cut_off_copies');
  // What a move into "First" that was killed after its first copy leaves: the copy, and the
  // launcher's record of the unfinished move. The folder also holds a file of the player's.
  const first = join(host.home, 'First');
  put(host, 'First/notes.txt', 'mine\n');
  put(host, 'First/addons/NightOptics_5E389BB9F58B79A6/meta', '{}\n');
  put(host, '.config/TWLauncher/library-move.journal',
    `${first}\nd addons\nd addons/NightOptics_5E389BB9F58B79A6\nf addons/NightOptics_5E389BB9F58B79A6/meta\nf addons/NightOptics_5E389BB9F58B79A6/data.pak\n`);

  // A library is set: the cut-off move was the second one, away from it.
  mkdirSync(join(host.home, 'Library', 'addons'), { recursive: true });
  const state = await host.invoke('get_app_state');
  if (!state.ok) throw new Error(`get_app_state failed: ${state.error}`);
  const config = { ...(state.result as { config: Record<string, unknown> }).config, libraryDir: join(host.home, 'Library') };
  const saved = await host.invoke('save_config', { config });
  if (!saved.ok) throw new Error(`save_config failed: ${saved.error}`);

  const page = await open(host, { path: '/mods' });
  await waitForEvents(page, host);
  await page.getByRole('button', { name: 'Move library' }).click();
  const dialog = page.getByRole('dialog', { name: 'Move mod library' });
  const field = dialog.getByRole('textbox', { name: 'New library folder' });
  const offer = dialog.getByRole('group', { name: 'Cut-off move' });

  // Into the same folder the copies are simply replaced: nothing to offer.
  await field.fill(first);
  await eventually(async () => (await dialog.getByRole('status', { name: 'Space on the target' }).textContent())!.includes('free'), true, 'plan for the same folder');
  equal(await offer.count(), 0, 'no offer for a retry into the same folder');

  await field.fill(join(host.home, 'Second'));
  await offer.getByText(`A move into ${first} was cut off and left 1 copy there.`, { exact: false }).waitFor();
  await shot(page, 'migration-cut-off-offer');
  await offer.getByRole('button', { name: 'Remove those copies' }).click();
  await dialog.getByRole('status', { name: 'Cut-off move clean-up' }).getByText(`Removed 1 file the cut-off move left in ${first}.`).waitFor();
  equal(await offer.count(), 0, 'the offer is gone once done');
  check(!existsSync(join(first, 'addons')), 'the copy and the folders the move made are gone');
  equal(readFileSync(join(first, 'notes.txt'), 'utf8'), 'mine\n', "the player's file stays");
});
