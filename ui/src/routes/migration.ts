// The library move: the one flow that Mods and Settings both start, and its notification (one
// sticky toast, updated by every "migrate-progress" event, dismissed a little after the move ends).

import { runAction } from '$lib/action';
import type { MigrateProgress, MovePlanInfo } from '$lib/bridge/types';
import type { AppStore, ToastKind } from '$lib/stores/app.svelte';
import { moveToast } from './mods/mods';

/** How long the finished (or failed) move's toast stays. */
export const MIGRATION_END_MS = 6000;
export const MIGRATION_TITLE = 'Copying mod library';
// The command copies the game's addons into the new folder; it neither verifies nor removes
// anything, so the text says only that.
export const MIGRATION_DONE = 'Library copied — every file is in the new folder.';

/** The part of the store the migration toast needs. */
export interface ToastSink {
  toast(kind: ToastKind, title: string, body?: string | null, sticky?: boolean): number;
  updateToast(id: number, patch: { kind?: ToastKind; body?: string | null }): void;
  dismissToast(id: number): void;
}

export function migrationBody(p: MigrateProgress): string {
  if (p.stage === 'error') return p.error || 'Migration failed';
  if (p.stage === 'done') return MIGRATION_DONE;
  const file = p.currentFile ? ` — ${p.currentFile}` : '';
  return `${p.stage} ${p.current}/${p.total}${file}`;
}

/** A handler for "migrate-progress" events that keeps the move's toast up to date. */
export function migrationToasts(store: ToastSink): (p: MigrateProgress) => void {
  let current: number | null = null;
  return (p) => {
    const body = migrationBody(p);
    if (current === null) {
      current = store.toast(p.stage === 'error' ? 'error' : 'info', MIGRATION_TITLE, body, true);
    } else {
      const kind: ToastKind = p.stage === 'error' ? 'error' : p.stage === 'done' ? 'ok' : 'info';
      store.updateToast(current, { kind, body });
    }
    if (p.stage === 'done' || p.stage === 'error') {
      const id = current;
      current = null;
      setTimeout(() => store.dismissToast(id), MIGRATION_END_MS);
    }
  };
}

/** What a library move needs: the store and the command. Mods and Settings both move through it. */
export interface MoveDeps {
  store: Pick<AppStore, 'toast' | 'updateConfig' | 'refreshMods'>;
  migrateLibrary(newDir: string): Promise<unknown>;
}

/**
 * Moves the library to `folder` (trimmed): the command checks the folder (absolute, not inside
 * the game's addons), copies with "migrate-progress" events and saves `libraryDir`; then the
 * store takes the new folder and rescans. Answers whether the move completed; a refusal or a
 * failure is an "error" toast "Migration failed" with the command's message. With the dialog's
 * `plan` of a whole-library move, the toast names the old library, which is left as it was.
 */
export async function moveLibrary(deps: MoveDeps, folder: string, plan: MovePlanInfo | null = null): Promise<boolean> {
  const dir = folder.trim();
  if (!dir) return false;
  return runAction(deps.store, 'Migration failed', async () => {
    await deps.migrateLibrary(dir);
    await deps.store.updateConfig((c) => (c.libraryDir = dir));
    await deps.store.refreshMods().catch(() => {});
    // The command copies; it checks nothing, so the notice claims no verification.
    const t = moveToast(dir, plan?.wholeLibrary ? plan.source : null);
    deps.store.toast('ok', t.title, t.body);
  });
}

/** What starting an empty library needs: the store and the command. */
export interface EmptyLibraryDeps {
  store: Pick<AppStore, 'toast' | 'updateConfig' | 'refreshMods'>;
  startEmptyLibrary(newDir: string): Promise<unknown>;
}

/**
 * Makes `folder` (trimmed) the mod library without copying anything: the command checks the
 * folder, creates it and saves `libraryDir`; the store takes the folder and rescans (the game's
 * mods are still read where they are). Answers whether it completed; a refusal is an "error"
 * toast "Library not set" with the command's message.
 */
export async function startLibrary(deps: EmptyLibraryDeps, folder: string): Promise<boolean> {
  const dir = folder.trim();
  if (!dir) return false;
  return runAction(deps.store, 'Library not set', async () => {
    await deps.startEmptyLibrary(dir);
    await deps.store.updateConfig((c) => (c.libraryDir = dir));
    await deps.store.refreshMods().catch(() => {});
    deps.store.toast('ok', 'Mod library ready', `Mod library at ${dir}. Your installed mods stay where they are.`);
  });
}
