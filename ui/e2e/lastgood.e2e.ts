// After a bad night: a clean launch with WCS 1.0.0, an update to 2.0.0 and a crashed launch; the
// crash card names the change, "Revert to last good" re-links 1.0.0 from the version cache (on
// disk, with nothing downloaded), "Undo revert" puts 2.0.0 back, and a version gone from the
// cache is named. Launches go through the real launch_game and the recording Steam client; the
// log sessions are laid out beside them as the game would write them.
import { mkdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { check, equal, sleep } from './checks.ts';
import { type Devhost } from './devhost.ts';
import { test as base } from './fixtures.ts';
import { armSteam, recordingSteam, steamArgs } from './relay.ts';
import { clearToasts, waitToast } from './screens.ts';

const GUID = '5965550F24A0C152';
const LOGS = 'Documents/My Games/ArmaReforger/logs';

function put(file: string, text: string) {
  mkdirSync(join(file, '..'), { recursive: true });
  writeFileSync(file, text);
}

function installWcs(library: string, version: string) {
  put(join(library, 'addons', `WCS_${GUID}`, 'meta'), JSON.stringify({ meta: { id: GUID, name: 'WCS', versions: [{ version }] } }));
  put(join(library, 'addons', `WCS_${GUID}`, 'data.pak'), `WCS ${version}`);
}

/** Activates p1 and launches it; answers the journal's local time of that launch. */
async function launch(host: Devhost): Promise<string> {
  equal((await host.invoke('activate_profile', { id: 'p1' })).ok, true, 'activation');
  const reply = await host.invoke('launch_game', { req: { connect: '203.0.113.5:2001', profileId: 'p1' } });
  equal((reply.result as { ok: boolean }).ok, true, `launch: ${JSON.stringify(reply)}`);
  const journal = JSON.parse(readFileSync(join(host.home, '.config/TWLauncher/launch-journal.json'), 'utf8'));
  return journal.entries.at(-1).localAt as string;
}

/** The game's log folder for a start `seconds` after the local time `localAt`. */
function session(host: Devhost, localAt: string, seconds: number, crashed: boolean): string {
  const d = new Date(Date.parse(localAt + 'Z') + seconds * 1000);
  const p = (n: number) => String(n).padStart(2, '0');
  const name = `logs_${d.getUTCFullYear()}-${p(d.getUTCMonth() + 1)}-${p(d.getUTCDate())}_${p(d.getUTCHours())}-${p(d.getUTCMinutes())}-${p(d.getUTCSeconds())}`;
  put(join(host.home, LOGS, name, 'console.log'), 'Game started\n');
  if (crashed) put(join(host.home, LOGS, name, 'crash.log'), 'Application crashed!\n');
  return name;
}

const wcsLink = (library: string) => readlinkSync(join(library, 'profiles', 'p1', 'addons', `WCS_${GUID}`));

const test = base.extend<{ openDiagnostics: (host: Devhost) => Promise<Page> }>({
  openDiagnostics: async ({ open }, use) => {
    await use(async (host) => {
      const page = await open(host, { path: '/diagnostics' });
      await page.getByRole('heading', { name: 'Diagnostics', level: 1 }).waitFor();
      return page;
    });
  }
});

test('last good: the crash card lists the change, Revert re-links the cached version, Undo puts it back', async ({ devhost, shot, openDiagnostics }) => {
  const profiles = [{ id: 'p1', name: 'Weekend', description: '', mods: [{ guid: GUID, name: 'WCS', version: null }],
    extraParams: '', createdAt: '2026-05-30T18:12:04+00:00', updatedAt: '2026-05-30T18:12:04+00:00' }];
  const host = await devhost({
    files: { ...recordingSteam(), '.config/TWLauncher/profiles.json': JSON.stringify(profiles) }
  });
  armSteam(host);
  const library = join(host.home, 'Library');
  installWcs(library, '1.0.0');
  const state = (await host.invoke('get_app_state')).result as { config: Record<string, unknown> };
  equal((await host.invoke('save_config', { config: { ...state.config, libraryDir: library } })).ok, true, 'library set');

  const first = await launch(host);
  session(host, first, 0, false);
  // The next launch is a later second, so the clean session cannot belong to it.
  await sleep(1100);
  installWcs(library, '2.0.0');
  const second = await launch(host);
  const crashed = session(host, second, 3, true);
  check(steamArgs(host)?.includes('-addonsDir') ?? false, 'Steam got the profile folder');

  const page = await openDiagnostics(host);
  const box = page.getByRole('group', { name: 'Changed since the last good launch' });
  await box.waitFor();
  equal(await box.getByRole('list', { name: 'Mod changes' }).locator('li').allInnerTexts(), ['WCS 1.0.0 → 2.0.0'], 'change lines');
  await shot(page, 'lastgood-crash-card');
  await page.setViewportSize({ width: 1080, height: 800 });
  await shot(page, 'lastgood-crash-card-1080');

  const installed = join(library, 'addons', `WCS_${GUID}`);
  equal(wcsLink(library), installed, 'linked to the installed 2.0.0 before');
  const requests: string[] = [];
  page.on('request', (r) => requests.push(r.url()));
  await box.getByRole('button', { name: 'Revert to last good' }).click();
  const body = await waitToast(page, 'ok', 'Reverted to last good');
  equal(body, 'Reverted: WCS 2.0.0 → 1.0.0.', 'toast says what was reverted');
  equal(wcsLink(library), join(library, 'cache', 'mods', GUID, '1.0.0'), 'linked into the 1.0.0 cache');
  check(readFileSync(join(installed, 'data.pak'), 'utf8') === 'WCS 2.0.0', 'the installed 2.0.0 is untouched');
  check(requests.every((u) => u.startsWith(host.origin)), `nothing fetched from outside: ${requests.join(', ')}`);

  await box.getByRole('button', { name: 'Undo revert' }).click();
  await waitToast(page, 'ok', 'Revert undone');
  equal(wcsLink(library), installed, 'linked to 2.0.0 again');
  await box.getByRole('button', { name: 'Undo revert' }).waitFor({ state: 'detached' });

  // The 1.0.0 snapshot gone: it is named and the profile stays on 2.0.0.
  await clearToasts(page);
  rmSync(join(library, 'cache', 'mods', GUID, '1.0.0'), { recursive: true });
  await box.getByRole('button', { name: 'Revert to last good' }).click();
  equal(await waitToast(page, 'ok', 'Reverted to last good'), 'Nothing could be reverted. WCS 1.0.0 is no longer in the cache.', 'uncached named');
  equal(wcsLink(library), installed, 'still on 2.0.0');
  equal((await host.invoke('get_last_good', { dirName: crashed })).ok, true, 'card data still reads');
});
