// The notification stack: placement, look, dismissal by button and by time.
import { check, equal } from './checks.ts';
import { waitForEvents } from './devhost.ts';
import { test } from './fixtures.ts';

test('toasts: an error toast shows, is announced politely, and goes by button or after five seconds', async ({ devhost, open, shot }) => {
  const host = await devhost();
  const page = await open(host);
  await page.locator('aside .status').getByText('GAME NOT FOUND').waitFor();
  await waitForEvents(page, host);
  const stack = page.getByRole('region', { name: 'Notifications' });
  equal(await stack.getAttribute('aria-live'), 'polite', 'stack announcement');

  // A failed join is the frame's own way to raise an error toast.
  const failJoin = async () => {
    await host.secondStart(['reforger://join/1.2.3.4:2001']);
    await page.getByRole('dialog', { name: 'Incoming join link' }).getByRole('button', { name: 'Join' }).click();
  };
  await failJoin();
  const toast = stack.locator('.toast');
  await toast.first().waitFor();
  equal(await toast.count(), 1, 'toasts');
  equal((await toast.locator('.title').innerText()).trim(), 'JOIN FAILED', 'title in capitals');
  equal(
    await toast.evaluate((el) => [
      getComputedStyle(el.querySelector('.rail')!).backgroundColor,
      getComputedStyle(el.querySelector('.title')!).color
    ]),
    ['rgb(142, 56, 44)', 'rgb(201, 123, 112)'],
    'red rail and title'
  );
  const box = await stack.boundingBox();
  const viewport = page.viewportSize()!;
  equal([box!.width, viewport.width - (box!.x + box!.width), viewport.height - (box!.y + box!.height)], [360, 18, 18], 'stack placement');
  await shot(page, 'toast-error');

  await toast.getByRole('button', { name: 'Dismiss notification' }).click();
  await toast.waitFor({ state: 'detached' });

  // An ordinary toast goes by itself.
  await failJoin();
  await toast.first().waitFor();
  const shown = Date.now();
  await toast.first().waitFor({ state: 'detached', timeout: 9000 });
  const stayed = Date.now() - shown;
  check(stayed > 3500, `stayed about five seconds (${stayed} ms)`);
});
