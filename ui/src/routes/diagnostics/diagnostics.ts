// The Diagnostics screen's rules: which sessions it shows, which crash it explains and how, the
// environment rows, and how a long path is cut to fit its row.

import type { AppState, CrashSummary, LogSession } from '$lib/bridge/types';
import { ROW_LIMIT } from '$lib/limits';

/** The screen speaks of the last seven days, so it shows only sessions started within them. */
export const WINDOW_DAYS = 7;
const DAY_MS = 24 * 60 * 60 * 1000;
/** More rows than this are not drawn (a week of play stays far below it). */
export const MAX_ROWS = ROW_LIMIT;

/**
 * The sessions started in the last seven days, newest first as received. `startedAt` is the
 * game's local time without a zone, which the page reads as local time too. A session dated in
 * the future (a clock set back since) is kept: it is as recent as anything can be.
 */
export function recentSessions(sessions: LogSession[], now: number = Date.now()): LogSession[] {
  const since = now - WINDOW_DAYS * DAY_MS;
  return sessions.filter((s) => {
    const started = new Date(s.startedAt).getTime();
    return !Number.isNaN(started) && started >= since;
  });
}

/** The newest crashed session (the list is newest first), or null. */
export function firstCrash(sessions: LogSession[]): LogSession | null {
  return sessions.find((s) => s.hasCrash) ?? null;
}

/** The game's hint points at a broken addon: the box is highlighted and leads to Mods. */
export function isAddonContext(context: string | null): boolean {
  return context !== null && context.toLowerCase().includes('addon');
}

/** What the crash card shows beside its red label; absent parts are not drawn at all. */
export interface CrashView {
  crashLine: string | null;
  context: { text: string; highlighted: boolean; modsLink: boolean } | null;
  errorLines: string[];
  consoleTail: string[];
}

export function crashView(summary: CrashSummary): CrashView {
  const addon = isAddonContext(summary.context);
  return {
    crashLine: summary.crashLine,
    context: summary.context === null ? null : { text: summary.context, highlighted: addon, modsLink: addon },
    errorLines: summary.errorLines,
    consoleTail: summary.consoleTail
  };
}

export function consoleToggleLabel(lines: number, open: boolean): string {
  return `${open ? '▾' : '▸'} console.log tail — ${lines} lines`;
}

export type RowTone = 'plain' | 'ok' | 'bad';

export interface EnvRow {
  label: string;
  value: string;
  /** Paths are cut to fit; the full configured path is the hover title ("" when none is set). */
  path: boolean;
  title?: string;
  /** The value was found by Steam detection, not set by the player. */
  detected?: boolean;
  tone: RowTone;
}

// The game Steam found counts as located even while no folder is set: the setting stays unset,
// and the row says the folder was detected.
function installRow(configured: string | null, detected: string | null): EnvRow {
  if (configured) return { label: 'Install', value: configured, path: true, title: configured, tone: 'plain' };
  if (detected) return { label: 'Install', value: detected, path: true, title: detected, detected: true, tone: 'plain' };
  return { label: 'Install', value: 'not located', path: true, title: '', tone: 'plain' };
}

export function environmentRows(state: AppState | null, libraryMods: number): EnvRow[] {
  const config = state?.config ?? null;
  const steam = state?.steam ?? null;
  const battlEye = state?.battlEyePresent ?? null;
  return [
    { label: 'Game build', value: steam?.gameBuild ?? 'unknown', path: false, tone: 'plain' },
    installRow(config?.gamePath ?? null, steam?.gamePath ?? null),
    {
      // The place has one name on every screen; without a library the game's own folder is shown.
      label: config?.libraryDir ? 'Mod library' : 'Addons dir',
      value: config?.libraryDir ?? steam?.defaultAddonsDir ?? '—',
      path: true,
      title: config?.libraryDir ?? '',
      tone: 'plain'
    },
    {
      label: 'BattlEye',
      value: battlEye === null ? 'unknown' : battlEye ? 'OK' : 'missing',
      path: false,
      tone: battlEye === null ? 'plain' : battlEye ? 'ok' : 'bad'
    },
    { label: 'Library mods', value: String(libraryMods), path: false, tone: 'plain' }
  ];
}

export const ELLIPSIS = '…';

/**
 * `text` cut at the start so that it fits `maxWidth` as `measure` reckons widths: the ellipsis
 * and the longest end of the text that fits after it. The end of a path names the folder, so
 * that is the part kept. Text that already fits comes back unchanged.
 */
export function cutStart(text: string, maxWidth: number, measure: (s: string) => number): string {
  if (measure(text) <= maxWidth) return text;
  // By code points, so that a character outside the basic plane is never split in two.
  const chars = Array.from(text);
  const tail = (drop: number) => ELLIPSIS + chars.slice(drop).join('');
  // Binary search on how many characters to drop: the width shrinks as more are dropped.
  let lo = 1;
  let hi = chars.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (measure(tail(mid)) <= maxWidth) hi = mid;
    else lo = mid + 1;
  }
  return tail(lo);
}

/** The toast after "Revert to last good": what was reverted, then what the cache no longer has. */
export function revertToastBody(report: { reverted: string[]; notCached: string[] }): string {
  const parts: string[] = [];
  parts.push(report.reverted.length > 0 ? `Reverted: ${report.reverted.join('; ')}.` : 'Nothing could be reverted.');
  if (report.notCached.length > 0) parts.push(`${report.notCached.join('; ')}.`);
  return parts.join(' ');
}
