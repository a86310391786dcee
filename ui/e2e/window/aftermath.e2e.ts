// In the real window (Xvfb): the crash card's change list from a launch journal and log folders
// laid out as a bad night leaves them, and a 1 GiB verification in progress with its Cancel,
// reached from the keyboard.
import { closeSync, ftruncateSync, openSync } from 'node:fs';
import { join } from 'node:path';
import { check, sleep } from '../checks.ts';
import { steamWithGame } from '../devhost.ts';
import { test } from '../fixtures.ts';
import { ADDONS, addonFiles } from '../screens.ts';

const p2 = (n: number) => String(n).padStart(2, '0');
const local = (d: Date) =>
  `${d.getUTCFullYear()}-${p2(d.getUTCMonth() + 1)}-${p2(d.getUTCDate())}T${p2(d.getUTCHours())}:${p2(d.getUTCMinutes())}:${p2(d.getUTCSeconds())}`;
const logsName = (d: Date) => `logs_${local(d).replace('T', '_').replace(/:/g, '-')}`;

test('window: the crash card lists the changes since the last good launch; a verification shows its progress', async ({ realWindow }) => {
  const good = new Date(Date.now() - 3 * 3600_000);
  const bad = new Date(Date.now() - 3600_000);
  const launch = (at: Date, mods: [string, string, string][]) => ({
    at: at.toISOString().replace(/\.\d+Z$/, '+00:00'), localAt: local(at), profileId: 'p1', connect: '203.0.113.5:2001',
    mods: mods.map(([guid, name, version]) => ({ guid, name, version }))
  });
  const journal = {
    entries: [
      launch(good, [['5965550F24A0C152', 'WCS Armament', '3.4.1'], ['6A057A0000000001', 'Ghost Radios', '2.1.0']]),
      launch(bad, [['5965550F24A0C152', 'WCS Armament', '3.5.0'], ['7B00000000000002', 'Tracer FX', '0.9.2']])
    ],
    undo: null
  };
  const logs = 'Documents/My Games/ArmaReforger/logs';
  const QUARTER = 256 * 1024 * 1024;
  const big = addonFiles({ dir: 'Big_B16B16B16B16B16B', guid: 'B16B16B16B16B16B', name: 'Big Terrain', version: '1.0.0', sizeBytes: 4 * QUARTER });
  for (const part of ['a', 'b', 'c', 'd']) {
    big[`${ADDONS}/Big_B16B16B16B16B16B/${part}.pak_manifest.json`] = JSON.stringify({ size: QUARTER, sha512: '0'.repeat(128) });
  }
  const w = await realWindow({
    files: {
      ...steamWithGame(),
      ...big,
      '.config/TWLauncher/launch-journal.json': JSON.stringify(journal),
      '.config/TWLauncher/profiles.json': JSON.stringify([{ id: 'p1', name: 'Weekend', description: '', mods: [], extraParams: '',
        createdAt: '2026-05-30T18:12:04+00:00', updatedAt: '2026-05-30T18:12:04+00:00' }]),
      [`${logs}/${logsName(new Date(good.getTime() + 20_000))}/console.log`]: 'clean\n',
      [`${logs}/${logsName(new Date(bad.getTime() + 20_000))}/crash.log`]: 'Application crashed! Access violation\n'
    },
    env: { TZ: 'UTC' }
  });
  for (const part of ['a', 'b', 'c', 'd']) {
    const fd = openSync(join(w.home, ADDONS, 'Big_B16B16B16B16B16B', `${part}.pak`), 'w');
    ftruncateSync(fd, QUARTER);
    closeSync(fd);
  }

  await w.goTo('Diagnostics', 'Changed since the last good launch');
  await w.waitForText('WCS Armament 3.4.1 → 3.5.0');
  await w.waitForText('Tracer FX added');
  await w.waitForText('Ghost Radios removed');
  w.screenshot('crash-card-changes');

  // The installed mods are one Tab stop; Right steps onto the focused row's controls.
  await w.goTo('Mods', 'Big Terrain');
  await w.tabTo(/^tr Big Terrain/);
  await w.keyTo('Right', /^button Verify$/, 4);
  await w.key('Return');
  await w.waitForText(' / 5 files');
  w.screenshot('verify-progress');
  // Verify became Cancel under the focus, which stays at that place in the row.
  const end = Date.now() + 2000;
  while (!w.focused().startsWith('button Cancel verification of Big Terrain') && Date.now() < end) await sleep(20);
  check(w.focused().startsWith('button Cancel verification of Big Terrain'), `the focus is on Cancel, not ${w.focused()}`);
  await w.key('Return');
  await w.waitForText('Verification cancelled');
});
