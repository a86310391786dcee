// Shared pieces of the Mods and Profiles browser tests: a game with a few installed mods laid out
// as the game writes them, a library folder set through the real config command, and toast checks.
import { createHash } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Page } from '@playwright/test';
import type { Devhost } from './devhost.ts';

export const GAME = 'Documents/My Games/ArmaReforger';
export const ADDONS = `${GAME}/addons`;
export const USER_DIR = `${GAME}/profile/.save/app1874880_user1`;

export interface ModSpec {
  dir: string;
  guid: string;
  name: string;
  version: string;
  sizeBytes: number;
  /** The game marked the version in use corrupted. */
  corrupted?: boolean;
  /** The data file's bytes and the bytes its manifest describes (they differ for a damaged mod). */
  data?: string;
  manifestOf?: string;
}

const sha512 = (text: string) => createHash('sha512').update(text).digest('hex');

/** The files of one installed addon: meta, one data file and its manifest. */
export function addonFiles(m: ModSpec): Record<string, string> {
  const data = m.data ?? `data of ${m.name}`;
  const described = m.manifestOf ?? data;
  const meta = {
    meta: {
      id: m.guid,
      name: m.name,
      versions: [{ version: m.version, corrupted: m.corrupted ?? false, package: { totalSize: m.sizeBytes } }]
    }
  };
  return {
    [`${ADDONS}/${m.dir}/meta`]: JSON.stringify(meta),
    [`${ADDONS}/${m.dir}/data.pak`]: data,
    [`${ADDONS}/${m.dir}/data.pak_manifest.json`]: JSON.stringify({ size: described.length, sha512: sha512(described) })
  };
}

/** The game's per-addon settings file. */
export function settingsFile(guid: string, content: unknown): Record<string, string> {
  return { [`${USER_DIR}/workshop/I${guid}.json`]: JSON.stringify(content) };
}

/** Makes `dir` (absolute) the configured library through the real config command. */
export async function setLibrary(host: Devhost, dir: string): Promise<void> {
  const state = await host.invoke('get_app_state');
  if (!state.ok) throw new Error(`get_app_state: ${state.error}`);
  const config = (state.result as { config: Record<string, unknown> }).config;
  const saved = await host.invoke('save_config', { config: { ...config, libraryDir: dir } });
  if (!saved.ok) throw new Error(`save_config: ${saved.error}`);
}

/** Writes a file (or, with a trailing "/", a folder) under the devhost's home. */
export function put(host: Devhost, rel: string, text = ''): string {
  const path = join(host.home, rel);
  if (rel.endsWith('/')) {
    mkdirSync(path, { recursive: true });
  } else {
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, text);
  }
  return path;
}

const stack = (page: Page) => page.getByRole('region', { name: 'Notifications' });

/**
 * Waits for a notice of this kind and exact title and gives its body text (null without one).
 * Titles show in capitals; the text is compared as written.
 */
export async function waitToast(page: Page, kind: 'ok' | 'error' | 'info', title: string, timeout = 10_000): Promise<string | null> {
  const toast = stack(page)
    .locator(`.toast.${kind}`)
    .filter({ has: page.locator('p.title').getByText(title, { exact: true }) })
    .last();
  await toast.waitFor({ timeout });
  const body = toast.locator('p.body');
  return (await body.count()) ? await body.textContent() : null;
}

/** The titles of the notices on screen, oldest first. */
export async function toastTitles(page: Page): Promise<string[]> {
  return (await stack(page).locator('.toast p.title').allTextContents()).map((s) => s.trim());
}

/** Dismisses every notice, so that the next check cannot match an old one. */
export async function clearToasts(page: Page): Promise<void> {
  const buttons = stack(page).getByRole('button', { name: 'Dismiss notification' });
  while ((await buttons.count()) > 0) await buttons.first().click();
}

/** Whether the keyboard focus is on `name`'s button (the one that opened a dialog, say). */
export async function focusedName(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return el ? (el.getAttribute('aria-label') ?? el.textContent ?? '').replace(/\s+/g, ' ').trim() : '';
  });
}
