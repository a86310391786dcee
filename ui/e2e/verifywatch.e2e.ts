// Verification you can watch: a 1 GiB mod (four sparse 256 MiB files, quick to lay out) shows its
// progress on its row as it is read, "Cancel" stops it within a second and leaves its files as
// they were, and the native side sends at most 10 progress events a second.
import { closeSync, openSync, statSync, ftruncateSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { check, equal } from './checks.ts';
import { test } from './fixtures.ts';
import { ADDONS, addonFiles, waitToast } from './screens.ts';

const GUID = 'B16B16B16B16B16B';
const DIR = `Big_${GUID}`;
const QUARTER = 256 * 1024 * 1024;
const PARTS = ['a.pak', 'b.pak', 'c.pak', 'd.pak'];

// The manifests' digests do not matter here: with the right sizes every byte is read.
const manifest = JSON.stringify({ size: QUARTER, sha512: '0'.repeat(128) });

test('verify: a 1 GiB mod shows growing progress, Cancel stops it within a second and changes nothing', async ({ devhost, open, shot }) => {
  const files: Record<string, string> = addonFiles({ dir: DIR, guid: GUID, name: 'Big Terrain', version: '1.0.0', sizeBytes: 4 * QUARTER });
  for (const part of PARTS) files[`${ADDONS}/${DIR}/${part}_manifest.json`] = manifest;
  const host = await devhost({ files });
  for (const part of PARTS) {
    const fd = openSync(join(host.home, ADDONS, DIR, part), 'w');
    ftruncateSync(fd, QUARTER);
    closeSync(fd);
  }
  const before = PARTS.map((p) => statSync(join(host.home, ADDONS, DIR, p)));

  const page: Page = await open(host, { path: '/mods' });
  // Every progress event with the time it reached the page.
  await page.evaluate(() => {
    const w = window as unknown as { __progress: number[]; __TW_SHELL__: { listen: (e: string, h: () => void) => void } };
    w.__progress = [];
    w.__TW_SHELL__.listen('verify-progress', () => w.__progress.push(performance.now()));
  });
  const row = page.getByRole('row').filter({ has: page.getByText('Big Terrain', { exact: true }) });
  await row.getByRole('button', { name: 'Verify', exact: true }).click();
  const status = row.getByRole('status', { name: 'Verifying Big Terrain' });
  const bytesRead = async () => {
    const text = await status.innerText();
    const m = /^(\d+) \/ 5 files · ([\d.]+) (MB|GB|KB) \/ 1\.0 GB/.exec(text);
    return m ? Number(m[2]) * (m[3] === 'GB' ? 1024 : m[3] === 'KB' ? 1 / 1024 : 1) : -1;
  };
  let first = -1;
  for (let i = 0; i < 200 && first <= 0; i++) first = await bytesRead();
  check(first > 0, `progress shown: ${await status.innerText().catch(() => '(gone)')}`);
  let later = first;
  for (let i = 0; i < 200 && later <= first; i++) later = await bytesRead();
  check(later > first, `progress grows: ${first} MB then ${later} MB`);
  await shot(page, 'verify-progress');
  await page.setViewportSize({ width: 1080, height: 800 });
  await shot(page, 'verify-progress-1080');

  const clicked = Date.now();
  await row.getByRole('button', { name: 'Cancel verification of Big Terrain' }).click();
  equal(await waitToast(page, 'info', 'Verification cancelled', 1000), 'Big Terrain', 'cancel toast');
  check(Date.now() - clicked < 1000, `stopped within a second (${Date.now() - clicked} ms)`);
  await status.waitFor({ state: 'detached', timeout: 1000 });
  await row.getByRole('button', { name: 'Verify', exact: true }).waitFor();

  PARTS.forEach((p, i) => {
    const now = statSync(join(host.home, ADDONS, DIR, p));
    equal([now.size, now.mtimeMs], [before[i].size, before[i].mtimeMs], `${p} unchanged`);
  });
  const times = await page.evaluate(() => (window as unknown as { __progress: number[] }).__progress);
  check(times.length >= 2, `events seen: ${times.length}`);
  // Within any second, at most 10 (the page may see them bunched by the transport, so allow a little).
  for (let i = 10; i < times.length; i++) check(times[i] - times[i - 10] >= 900, `11 events within ${times[i] - times[i - 10]} ms`);
});

test('verify: "Verify all" checks every mod in turn under one progress line and sums up', async ({ devhost, open }) => {
  const files = {
    ...addonFiles({ dir: `Alpha_${'A1'.repeat(8)}`, guid: 'A1'.repeat(8), name: 'Alpha Kit', version: '1.0.0', sizeBytes: 10 }),
    ...addonFiles({ dir: `Bravo_${'B2'.repeat(8)}`, guid: 'B2'.repeat(8), name: 'Bravo Kit', version: '1.0.0', sizeBytes: 10,
      data: 'damaged', manifestOf: 'original' })
  };
  const host = await devhost({ files });
  let release: () => void = () => {};
  const held = new Promise<void>((r) => (release = r));
  const page = await open(host, {
    path: '/mods',
    // The first check is held back so that the overall line can be read.
    before: (p) => p.route('**/api/invoke/verify_mod', async (route) => {
      if ((route.request().postDataJSON() as { guid: string }).guid === 'A1'.repeat(8)) await held;
      await route.continue();
    })
  });
  await page.getByRole('button', { name: 'Verify all' }).click();
  const line = page.getByRole('status', { name: 'Verifying all mods' });
  await line.getByText(/^Verifying 1 of 2: Alpha Kit/).waitFor();
  check(await page.getByRole('button', { name: 'Verify all' }).isDisabled(), 'Verify all is off while it runs');
  release();
  equal(await waitToast(page, 'error', 'Verification found problems'), '1 of 2: Bravo Kit', 'summary');
  await line.waitFor({ state: 'detached' });
});
