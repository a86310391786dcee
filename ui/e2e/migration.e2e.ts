// A library move started on the native side shows one notification that follows it.
import { waitForEvents } from './devhost.ts';
import { test } from './fixtures.ts';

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
