// The first mod library, as a new player meets it: Home leads with the choice while none is set,
// pre-flight of a profile says it cannot go, and the two roads do what they say on disk (the
// empty one copies nothing; the other copies the game's mods).
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { check, equal } from './checks.ts';
import type { Devhost } from './devhost.ts';
import { test } from './fixtures.ts';
import { linkSecondLibrary, MODS, PREFIX_ADDONS, playerHome } from './player-home.ts';
import { directoryOf, startRelay, startWorkshop } from './relay.ts';
import { put, waitToast } from './screens.ts';

const relay = await startRelay(directoryOf(500));
const workshop = await startWorkshop({});
const CONFIG = '.config/TWLauncher/config.json';

/** Every file below `dir`, relative to it. */
function filesBelow(dir: string): string[] {
  if (!existsSync(dir)) return [];
  const out: string[] = [];
  const walk = (d: string, rel: string) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      if (statSync(p).isDirectory()) walk(p, `${rel}${name}/`);
      else out.push(`${rel}${name}`);
    }
  };
  walk(dir, '');
  return out.sort();
}

async function playerOnHome(devhost: (f?: object) => Promise<Devhost>, open: (h: Devhost, o?: object) => Promise<Page>) {
  const h = await devhost({ files: playerHome(), args: ['--battlemetrics', relay.url, '--workshop', workshop] });
  await linkSecondLibrary(h, (rel, text) => put(h, rel, text));
  // The last session was on the server that needs the damaged mod, with a profile.
  const session = {
    serverId: '505', serverName: 'Kitchen Only', connect: '127.0.0.8:2001', scenario: 'GM Everon', modCount: 1,
    profileId: 'prof-night', profileName: 'Night Ops', at: new Date(Date.now() - 3600_000).toISOString()
  };
  const page = await open(h, {
    before: (p: Page) => p.addInitScript((text) => localStorage.setItem('tw.lastSession', text), JSON.stringify(session))
  });
  return { h, page };
}

test('library: without one, Home leads with "Choose a mod library", pre-flight of the profile says so, and the empty library copies nothing', async ({ devhost, open, shot }) => {
  const { h, page } = await playerOnHome(devhost, open);
  const card = page.getByRole('region', { name: 'Choose a mod library' });
  await card.waitFor();
  // Home leads with it: above the last session.
  const session = page.getByRole('region', { name: 'Resume last session' });
  check((await card.boundingBox())!.y < (await session.boundingBox())!.y, 'the library card comes first');
  await card.getByText("Profiles and older mod versions live in a folder of the launcher's own", { exact: false }).waitFor();

  // Pre-flight of a launch with a profile that activation would refuse.
  await session.getByText('Pre-flight: no mod library chosen — the profile cannot be set up', { exact: true }).waitFor();

  const folder = card.getByRole('textbox', { name: 'Mod library folder' });
  const suggested = join(h.home, 'TWLauncher', 'Library');
  await expectValue(folder, suggested);
  const copy = card.getByRole('button', { name: /^Move my mods here \(copies \d+(\.\d)? [KMG]B\)$/ });
  await copy.waitFor();
  const plan = (await h.invoke('plan_library_move', { newDir: suggested })).result as { neededBytes: number; files: number };
  check(plan.files >= MODS.length * 3, `the copy would take every addon file (${plan.files})`);
  await shot(page, 'home-library-card');
  // At the window's smallest width both roads stay on screen, each button whole.
  await page.setViewportSize({ width: 1080, height: 700 });
  for (const road of [copy, card.getByRole('button', { name: /^Start an empty library here/ })]) {
    const box = (await road.boundingBox())!;
    check(box.x + box.width <= 1080 && box.y + box.height <= 700, `in view at 1080×700: ${JSON.stringify(box)}`);
  }
  await shot(page, 'home-library-card-1080');
  await page.setViewportSize({ width: 1280, height: 800 });

  const gameBefore = filesBelow(join(h.home, PREFIX_ADDONS));
  await card.getByRole('button', { name: 'Start an empty library here — your installed mods stay where they are' }).click();
  equal(await waitToast(page, 'ok', 'Mod library ready'), `Mod library at ${suggested}. Your installed mods stay where they are.`, 'notice');
  await card.waitFor({ state: 'detached' });

  // On disk: the folder and its empty addons folder, nothing copied, the game's mods untouched.
  equal(filesBelow(suggested), [], 'nothing copied into the library');
  check(statSync(join(suggested, 'addons')).isDirectory(), 'the library has its addons folder');
  equal(filesBelow(join(h.home, PREFIX_ADDONS)), gameBefore, "the game's folder is as it was");
  equal(JSON.parse(readFileSync(join(h.home, CONFIG), 'utf8')).libraryDir, suggested, 'libraryDir saved');
  // The inventory still reads the game's folder; a profile can now be laid out.
  const mods = (await h.invoke('scan_local_mods')).result as { source: string }[];
  equal([mods.length, new Set(mods.map((m) => m.source)).size, mods[0].source], [MODS.length, 1, 'game'], 'the game folder is still read');
  const activated = await h.invoke('activate_profile', { id: 'prof-night' });
  check(activated.ok, `the profile activates now: ${activated.error}`);

  // The Settings section the refusal names is there, under the one name.
  await page.getByRole('link', { name: 'Settings' }).click();
  await page.getByRole('heading', { name: 'Library', level: 2, exact: true }).waitFor();
  equal(await page.getByLabel('Mod library', { exact: true }).inputValue(), suggested, 'Settings shows the library');
});

test('library: the other road copies the game’s mods into the folder typed on the card', async ({ devhost, open }) => {
  const { h, page } = await playerOnHome(devhost, open);
  const card = page.getByRole('region', { name: 'Choose a mod library' });
  const folder = card.getByRole('textbox', { name: 'Mod library folder' });
  await expectValue(folder, join(h.home, 'TWLauncher', 'Library'));
  const target = join(h.home, 'Big Disk', 'Reforger Library');
  await folder.fill(target);
  const copy = card.getByRole('button', { name: /^Move my mods here \(copies \d+(\.\d)? [KMG]B\)$/ });
  await copy.click();
  equal(await waitToast(page, 'ok', 'Library moved'), `The mod library now lives at ${target}.`, 'move notice');
  await card.waitFor({ state: 'detached' });
  equal(filesBelow(join(target, 'addons')), filesBelow(join(h.home, PREFIX_ADDONS)), 'every addon file copied');
  equal(JSON.parse(readFileSync(join(h.home, CONFIG), 'utf8')).libraryDir, target, 'libraryDir saved');
});

async function expectValue(box: ReturnType<Page['getByRole']>, value: string) {
  for (let i = 0; i < 100 && (await box.inputValue()) !== value; i++) await new Promise((r) => setTimeout(r, 50));
  equal(await box.inputValue(), value, 'folder field');
}
