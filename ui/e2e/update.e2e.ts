// The update dialog against the devhost's real updater: a loopback update server offers a newer
// build signed with a minisign key made for this run; the dialog shows the download from
// "Started" to "Finished", the file the devhost was told to update now holds the new build, and
// "Restart now" reaches the devhost as a restart request.
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, equal, eventually } from './checks.ts';
import { type Devhost } from './devhost.ts';
import { test } from './fixtures.ts';

const PIECE = 64 * 1024;

/** The devhost's "update-download" events, read from its event stream until `stop`. */
function downloadEvents(h: Devhost) {
  const events: { event: string; data?: { contentLength?: number | null; chunkLength?: number } }[] = [];
  const controller = new AbortController();
  const opened = fetch(`${h.origin}/api/events?token=${h.token}`, { signal: controller.signal }).then(async (res) => {
    const reader = res.body!.getReader();
    let text = '';
    void (async () => {
      for (;;) {
        const { value, done } = await reader.read().catch(() => ({ value: undefined, done: true }));
        if (done) return;
        text += new TextDecoder().decode(value);
        let end;
        while ((end = text.indexOf('\n\n')) >= 0) {
          const block = text.slice(0, end);
          text = text.slice(end + 2);
          if (block.startsWith('event: update-download\n')) events.push(JSON.parse(block.split('\ndata: ')[1]));
        }
      }
    })();
  });
  return { events, opened, stop: () => controller.abort() };
}

test('update: the dialog downloads and installs a signed build with progress, then asks for a restart', async ({ settings, cleanup, devhost, open, shot }) => {
  const dir = mkdtempSync(join(tmpdir(), 'tw-e2e-update-'));
  cleanup(async () => rmSync(dir, { recursive: true, force: true }));
  let pub: string;
  try {
    execFileSync('minisign', ['-G', '-W', '-f', '-p', join(dir, 'k.pub'), '-s', join(dir, 'k.key')], { stdio: 'ignore' });
    pub = readFileSync(join(dir, 'k.pub'), 'utf8');
  } catch {
    test.skip(true, 'minisign is not installed');
  }
  const target = join(dir, 'twlauncher');
  const old = randomBytes(1000);
  writeFileSync(target, old, { mode: 0o755 });
  const build = randomBytes(4 * PIECE + 123);
  writeFileSync(join(dir, 'build'), build);
  execFileSync('minisign', ['-S', '-s', join(dir, 'k.key'), '-m', join(dir, 'build'), '-x', join(dir, 'build.minisig'), '-t', 'twlauncher 9.0.0 linux-x86_64'], { stdio: 'ignore' });
  const signature = readFileSync(join(dir, 'build.minisig'), 'utf8');

  // The build goes out in pieces with pauses, so the dialog shows the download under way.
  let base = '';
  let downloads = 0;
  const server = createServer(async (req, res) => {
    if (req.url === '/build') downloads++;
    if (req.url === '/latest.json') {
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({
        version: '9.0.0', notes: 'Faster joins.\nQuieter fans.', date: '2026-12-01T10:00:00Z',
        platforms: { 'linux-x86_64': { url: `${base}/build`, signature } }
      }));
    } else if (req.url === '/build') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(build.length) });
      for (let at = 0; at < build.length; at += PIECE) {
        res.write(build.subarray(at, at + PIECE));
        await new Promise((r) => setTimeout(r, 400));
      }
      res.end();
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  cleanup(async () => void server.close());
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;

  // The key as a build setting carries it: the base64 of the whole .pub file.
  const h = await devhost({
    args: ['--update-endpoint', `${base}/latest.json`, '--update-pubkey', Buffer.from(pub!).toString('base64'), '--update-target', target]
  });
  const stream = downloadEvents(h);
  cleanup(async () => stream.stop());
  await stream.opened;

  const page = await open(h, { path: '/settings' });
  await page.getByRole('button', { name: 'Check now' }).click();
  const dialog = page.getByRole('dialog', { name: 'Signal carries an update' });
  await dialog.waitFor();
  await dialog.getByText('Faster joins.').waitFor();
  await dialog.getByRole('button', { name: 'Download & install' }).click();

  // Part of the build has arrived, not all of it: the bar and its text show the share.
  await page.waitForFunction(() => {
    const bar = document.querySelector('[role="progressbar"][aria-label="Download"]');
    const pct = Number(bar?.getAttribute('aria-valuenow'));
    return pct > 0 && pct < 100;
  });
  await dialog.getByText(/ \/ 256 KB · \d+%$/).waitFor();
  await shot(page, 'update-downloading');
  // A running download holds the dialog: Escape, the overlay and × leave it open, so it can
  // never be opened again over a second download.
  await page.keyboard.press('Escape');
  await page.mouse.click(6, 400);
  check(await dialog.getByRole('button', { name: 'Close dialog' }).isDisabled(), '× disabled while downloading');
  check(await dialog.isVisible(), 'the dialog stays open while the download runs');
  await dialog.getByText('Update applied. Restart to finish.').waitFor({ timeout: 15_000 });
  await shot(page, 'update-ready');

  const events = stream.events;
  equal(events[0], { event: 'Started', data: { contentLength: build.length } }, 'first event');
  equal(events.at(-1), { event: 'Finished' }, 'last event');
  const progress = events.slice(1, -1);
  check(progress.length >= 2 && progress.every((e) => e.event === 'Progress'), `progress in between: ${JSON.stringify(events)}`);
  equal(progress.reduce((sum, e) => sum + e.data!.chunkLength!, 0), build.length, 'progress adds up to the build');
  check(readFileSync(target).equals(build), 'the target file holds the new build');
  equal([downloads, events.filter((e) => e.event === 'Started').length], [1, 1], 'one download');

  const restarts = async () => {
    const res = await fetch(`${h.origin}/api/restarts`, { headers: { Authorization: `Bearer ${h.token}` } });
    return ((await res.json()) as { result: number }).result;
  };
  equal(await restarts(), 0, 'no restart before the button');
  await dialog.getByRole('button', { name: 'Restart now' }).click();
  await eventually(restarts, 1, 'the restart request');
});

test('update: a build with a broken signature is refused in the dialog and the file stays as it was', async ({ settings, cleanup, devhost, open }) => {
  const dir = mkdtempSync(join(tmpdir(), 'tw-e2e-update-'));
  cleanup(async () => rmSync(dir, { recursive: true, force: true }));
  try {
    execFileSync('minisign', ['-G', '-W', '-f', '-p', join(dir, 'k.pub'), '-s', join(dir, 'k.key')], { stdio: 'ignore' });
  } catch {
    test.skip(true, 'minisign is not installed');
  }
  const target = join(dir, 'twlauncher');
  const old = randomBytes(1000);
  writeFileSync(target, old, { mode: 0o755 });
  const build = randomBytes(PIECE);
  writeFileSync(join(dir, 'build'), build);
  execFileSync('minisign', ['-S', '-s', join(dir, 'k.key'), '-m', join(dir, 'build'), '-x', join(dir, 'build.minisig')], { stdio: 'ignore' });
  const signature = readFileSync(join(dir, 'build.minisig'), 'utf8');
  build[100] ^= 1;  // served altered after signing

  let base = '';
  const server = createServer((req, res) => {
    if (req.url === '/latest.json') {
      res.end(JSON.stringify({ version: '9.0.0', platforms: { 'linux-x86_64': { url: `${base}/build`, signature } } }));
    } else {
      res.end(build);
    }
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  cleanup(async () => void server.close());
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  const h = await devhost({
    args: ['--update-endpoint', `${base}/latest.json`, '--update-pubkey', readFileSync(join(dir, 'k.pub'), 'utf8'), '--update-target', target]
  });

  const page = await open(h, { path: '/settings' });
  await page.getByRole('button', { name: 'Check now' }).click();
  const dialog = page.getByRole('dialog', { name: 'Signal carries an update' });
  await dialog.getByRole('button', { name: 'Download & install' }).click();
  await dialog.getByText('The update was refused: Signature verification failed (the file does not match its signature). Nothing was changed.').waitFor();
  await dialog.getByRole('button', { name: 'Retry' }).waitFor();
  check(readFileSync(target).equals(old), 'the target file is unchanged');
});

test('update: Check now with nothing newer on the endpoint says up to date', async ({ cleanup, devhost, open }) => {
  const dir = mkdtempSync(join(tmpdir(), 'tw-e2e-update-'));
  cleanup(async () => rmSync(dir, { recursive: true, force: true }));
  let pub: string;
  try {
    execFileSync('minisign', ['-G', '-W', '-f', '-p', join(dir, 'k.pub'), '-s', join(dir, 'k.key')], { stdio: 'ignore' });
    pub = readFileSync(join(dir, 'k.pub'), 'utf8');
  } catch {
    test.skip(true, 'minisign is not installed');
  }
  const target = join(dir, 'twlauncher');
  writeFileSync(target, randomBytes(100), { mode: 0o755 });
  const server = createServer((req, res) => {
    res.setHeader('Content-Type', 'application/json');
    res.end(JSON.stringify({ version: '0.0.1', notes: null, date: null, platforms: {} }));
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  cleanup(async () => void server.close());
  const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  const h = await devhost({
    args: ['--update-endpoint', `${base}/latest.json`, '--update-pubkey', Buffer.from(pub!).toString('base64'), '--update-target', target]
  });
  const page = await open(h, { path: '/settings' });
  await page.getByRole('button', { name: 'Check now' }).click();
  const toast = page.getByRole('region', { name: 'Notifications' }).locator('.toast.ok');
  await toast.waitFor();
  equal((await toast.locator('.title').innerText()).toUpperCase(), 'UP TO DATE', 'toast title');
  await page.getByText("You're on the latest signed build.").waitFor();
  check((await page.getByText(/^CURRENT /).innerText()).includes('· CHECKED JUST NOW'), 'version line names the check');
});
