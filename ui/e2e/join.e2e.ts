// Join links handed to a running launcher ("second start") and the frame's join dialog.
import type { Page, Request } from '@playwright/test';
import { check, equal } from './checks.ts';
import { profilesFile, waitForEvents } from './devhost.ts';
import { test } from './fixtures.ts';

const LINK = 'reforger://join/1.2.3.4:2001?p=NIGHT%20OPS';

/** Records what the page sends to launch_game (the call still goes to the devhost). */
async function captureLaunches(page: Page) {
  const sent: unknown[] = [];
  await page.route('**/api/invoke/launch_game', async (route) => {
    sent.push((route.request() as Request).postDataJSON());
    await route.continue();
  });
  return sent;
}

test('join link: the dialog names the target and the profile; Escape and Dismiss close it', async ({ settings, devhost, open, shot }) => {
  const host = await devhost();
  const page = await open(host);
  await waitForEvents(page, host);

  await host.secondStart(['/usr/bin/twlauncher', LINK]);
  const dialog = page.getByRole('dialog', { name: 'Incoming join link' });
  await dialog.waitFor();
  await dialog.getByText('reforger:// relay', { exact: true }).waitFor();
  equal(
    (await dialog.locator('p').allInnerTexts()).map((s) => s.replace(/\s+/g, ' ').trim()),
    ['A join link was received for 1.2.3.4:2001 with profile NIGHT OPS.', 'Launch the game and connect?'],
    'dialog text'
  );
  equal(
    await dialog.getByText('NIGHT OPS', { exact: true }).evaluate((el) => [getComputedStyle(el).color, getComputedStyle(el).fontFamily.split(',')[0]]),
    ['rgb(159, 230, 242)', '"JetBrains Mono"'],
    'profile name look'
  );
  check(await dialog.evaluate((el) => el.contains(document.activeElement)), 'the dialog takes the focus');
  await shot(page, 'join-dialog');

  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });

  // Without a profile the words "with profile" are left out; a newer link replaces the older.
  await host.secondStart(['reforger://join/9.9.9.9:1']);
  await host.secondStart(['reforger://join/5.6.7.8:2302']);
  await dialog.getByText('A join link was received for 5.6.7.8:2302.').waitFor();
  await dialog.getByRole('button', { name: 'Dismiss' }).click();
  await dialog.waitFor({ state: 'detached' });

  // Other arguments open nothing.
  await host.secondStart(['--verbose', 'twlauncher://settings', 'REFORGER://join/1.2.3.4:2001']);
  await page.waitForTimeout(500);
  equal(await dialog.count(), 0, 'dialogs after other arguments');

  // The close button closes it too.
  await host.secondStart([LINK]);
  await dialog.getByRole('button', { name: 'Close dialog' }).click();
  await dialog.waitFor({ state: 'detached' });
});

test('join link: "Join" launches with the target, and a failure keeps the dialog open', async ({ devhost, open }) => {
  const host = await devhost();
  const page = await open(host);
  const sent = await captureLaunches(page);
  await page.locator('aside .status').getByText('GAME NOT FOUND').waitFor();
  await waitForEvents(page, host);

  await host.secondStart(['reforger://join/1.2.3.4:2001']);
  const dialog = page.getByRole('dialog', { name: 'Incoming join link' });
  await dialog.getByRole('button', { name: 'Join' }).click();

  // No Steam in this home: the launch fails (or the command is not there yet).
  const toast = page.getByRole('region', { name: 'Notifications' }).locator('.toast.error');
  await toast.getByText('Join failed').waitFor();
  const body = (await toast.locator('.body').innerText()).trim();
  check(
    body === 'Steam not detected — set the Steam path in Settings.' || body === 'Unknown command: launch_game',
    `failure text (${body})`
  );
  equal(sent, [{ req: { connect: '1.2.3.4:2001', profileId: null, serverMods: [] } }], 'launch request');
  await dialog.getByRole('button', { name: 'Join', exact: true }).waitFor();
  check(await dialog.getByRole('button', { name: 'Join', exact: true }).isEnabled(), 'Join usable again');
});

test('join link: the profile named in the link is the stored "Night Ops"', async ({ devhost, open }) => {
  const nightOps = '6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b';
  const host = await devhost({
    files: profilesFile([
      { id: '0a1b2c3d-0000-4000-8000-000000000001', name: 'Vanilla Plus' },
      { id: nightOps, name: 'Night Ops' }
    ])
  });
  for (const c of ['get_profiles', 'scan_local_mods']) {
    if (!(await host.has(c))) test.skip(true, `the devhost has no ${c} yet, so the page cannot load the stored profiles (the choice is covered by src/routes/joinLink.test.ts)`);
  }
  const page = await open(host);
  const sent = await captureLaunches(page);
  await page.locator('aside .status').getByText(/^GAME /).waitFor();
  await waitForEvents(page, host);
  await host.secondStart([LINK]);
  await page.getByRole('dialog', { name: 'Incoming join link' }).getByRole('button', { name: 'Join' }).click();
  await page.getByRole('region', { name: 'Notifications' }).locator('.toast').first().waitFor();
  equal(sent, [{ req: { connect: '1.2.3.4:2001', profileId: nightOps, serverMods: [] } }], 'launch request');
});
