// The Mods screen's rules: the head's counts, the filters, a row's texts, the verify and repair
// outcomes and the workshop lines. Plain functions so that tables of cases can check them.

import { formatBytes } from '$lib/format';
import type { AppConfig, AppState, LocalMod, MovePlanInfo, Profile, VerifyResult, WorkshopAsset, WorkshopAssetDetail, WorkshopVersion } from '$lib/bridge/types';
import type { ToastKind } from '$lib/stores/app.svelte';
import { failedCheck, needsRepair } from '$lib/integrity';

export type StateFilter = 'all' | 'multi' | 'corrupted' | 'unused';

export const STATE_FILTERS: { value: StateFilter; label: string }[] = [
  { value: 'all', label: 'All' },
  { value: 'multi', label: 'Multi-version' },
  { value: 'corrupted', label: 'Corrupted or failed check' },
  { value: 'unused', label: 'Unused by any profile' }
];

const GIB = 1024 * 1024 * 1024;
const NBSP_SEP = '\u00a0· ';

/** Versions kept besides the one each mod runs; a mod with no cache entry holds none back. */
export function heldVersions(mods: LocalMod[]): number {
  // A mod with an empty cache (no library set yet) must not count as minus one.
  return mods.reduce((sum, m) => sum + Math.max(0, m.versionsCached.length - 1), 0);
}

export function modsKicker(mods: LocalMod[]): string {
  const held = heldVersions(mods);
  return `${mods.length} installed · ${held} version${held === 1 ? '' : 's'} held in cold storage`;
}

export function totalSize(mods: LocalMod[]): number {
  return mods.reduce((sum, m) => sum + m.sizeBytes, 0);
}

/** The total size in GiB with one decimal, as the storage card shows it beside "GB". */
export function storageGiB(bytes: number): string {
  return (bytes / GIB).toFixed(1);
}

export function storagePath(config: AppConfig | null, state: AppState | null): string {
  return config?.libraryDir || state?.steam?.defaultAddonsDir || '—';
}

export function useCount(mod: LocalMod, profiles: Profile[]): number {
  return profiles.filter((p) => p.mods.some((m) => m.guid === mod.guid)).length;
}

export function usedByText(count: number): string | null {
  return count === 0 ? null : `${count} profile${count === 1 ? '' : 's'}`;
}

export function visibleMods(mods: LocalMod[], filter: string, state: StateFilter, profiles: Profile[]): LocalMod[] {
  const needle = filter.trim().toLowerCase();
  return mods.filter((m) => {
    if (needle && !m.name.toLowerCase().includes(needle) && !m.guid.toLowerCase().includes(needle)) return false;
    if (state === 'multi') return m.versionsCached.length > 1;
    if (state === 'corrupted') return needsRepair(m);
    if (state === 'unused') return useCount(m, profiles) === 0;
    return true;
  });
}

export function stateTag(mod: LocalMod): { text: string; tone: 'blood' | 'arc' | 'steel' } {
  if (mod.corrupted) return { text: 'corrupted', tone: 'blood' };
  if (failedCheck(mod)) return { text: 'failed check', tone: 'blood' };
  if (mod.versionsCached.length > 1) return { text: 'multi-version', tone: 'arc' };
  return { text: 'current', tone: 'steel' };
}

/** A null `enabled` means the game never wrote the flag: the mod is on. */
export const isEnabled = (mod: LocalMod) => mod.enabled !== false;

export function toggleLabel(mod: LocalMod): string {
  return `${isEnabled(mod) ? 'Disable' : 'Enable'} ${mod.name}`;
}

export function integrityText(corrupted: number): string {
  return `${corrupted} addon${corrupted === 1 ? '' : 's'} failed checksum on last scan.`;
}

export interface ToastText {
  kind: ToastKind;
  title: string;
  body: string | null;
}

export function verifyToast(name: string, r: VerifyResult): ToastText {
  if (r.ok) return { kind: 'ok', title: `${name} verified`, body: `${r.checkedFiles} files — ${r.detail ?? 'all match'}` };
  const body = r.badFiles.length > 0 ? r.badFiles.join(', ') : (r.detail ?? 'Checksum mismatch');
  return { kind: 'error', title: `${name} failed verification`, body };
}

/** A running check: "{done} / {total} files · {bytes done} / {bytes total}"; a bare line before the first count. */
export function verifyProgressText(p: { filesDone?: number; filesTotal?: number; bytesDone?: number; bytesTotal?: number }): string {
  if (p.filesTotal === undefined) return 'reading manifests…';
  return `${p.filesDone ?? 0} / ${p.filesTotal} files · ${formatBytes(p.bytesDone ?? 0)} / ${formatBytes(p.bytesTotal ?? 0)}`;
}

/** The share of a check done, 0 to 100, by bytes (by files when the files are empty). */
export function verifyPercent(p: { filesDone?: number; filesTotal?: number; bytesDone?: number; bytesTotal?: number }): number {
  if (p.bytesTotal) return Math.min(100, ((p.bytesDone ?? 0) / p.bytesTotal) * 100);
  if (p.filesTotal) return Math.min(100, ((p.filesDone ?? 0) / p.filesTotal) * 100);
  return 0;
}

export function repairToast(name: string, r: VerifyResult): ToastText {
  if (r.ok) return { kind: 'ok', title: `${name} repaired`, body: r.detail };
  return { kind: 'error', title: `${name} repair failed`, body: r.detail ?? r.badFiles.join(', ') };
}

export function resultsLabel(total: number): string {
  return `${total} RESULT${total === 1 ? '' : 'S'}`;
}

/** The card's meta line: author, then the version and the size when known. */
export function assetCardMeta(a: WorkshopAsset): string {
  let line = a.author || '—';
  if (a.currentVersion) line += NBSP_SEP + a.currentVersion;
  if (a.sizeBytes) line += NBSP_SEP + formatBytes(a.sizeBytes);
  return line;
}

/** The asset dialog's meta line: author, version, size, subscribers and rating when known. */
export function assetDialogMeta(a: WorkshopAssetDetail): string {
  const items: string[] = [];
  if (a.currentVersion) items.push(`v${a.currentVersion}`);
  if (a.sizeBytes) items.push(formatBytes(a.sizeBytes));
  if (a.subscriberCount) items.push(`${a.subscriberCount.toLocaleString('en-GB')} subscribers`);
  if (a.averageRating) items.push(`rated ${a.averageRating.toFixed(1)}`);
  return (a.author || '—') + items.map((i) => NBSP_SEP + i).join('');
}

/** "03/06/2026" (day/month/year) in the local time zone; "" for a time that does not parse. */
export function britishShortDate(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()}`;
}

/** The right-hand side of a version-history row. */
export function versionNote(v: WorkshopVersion): string {
  const parts: string[] = [];
  if (v.gameVersion) parts.push(`game ${v.gameVersion}`);
  const date = v.createdAt ? britishShortDate(v.createdAt) : '';
  if (date) parts.push(date);
  return parts.join(NBSP_SEP);
}

/** An example folder in the form of the platform the launcher runs on. */
export function folderPlaceholder(knownPath: string | null | undefined, userAgent: string): string {
  const windows = knownPath ? /^[A-Za-z]:\\|^\\\\/.test(knownPath) : /Windows/i.test(userAgent);
  return windows ? 'F:\\Reforger\\addons' : '/mnt/games/Reforger/addons';
}

/** The move dialog's space line: what the move copies against what the target has free. */
export function moveSpaceText(plan: MovePlanInfo): string {
  const free = plan.freeBytes === null ? 'free space unknown' : `${formatBytes(plan.freeBytes)} free`;
  return `${formatBytes(plan.neededBytes)} needed · ${free}`;
}

/** Whether the target has room for the move; an unknown figure does not block it. */
export function moveFits(plan: MovePlanInfo): boolean {
  return plan.freeBytes === null || plan.neededBytes <= plan.freeBytes;
}

/**
 * The notice after a move. A move of an existing library copies it and leaves it be, so the
 * notice says where it still is: the player removes it.
 */
export function moveToast(folder: string, oldLibrary: string | null): { title: string; body: string } {
  const body = `The mod library now lives at ${folder}.`;
  if (!oldLibrary) return { title: 'Library moved', body };
  return {
    title: 'Library moved',
    body: `${body} The old library at ${oldLibrary} is left as it was; remove it when you no longer need it.`
  };
}
