// Which mods need a repair, and why: the game's own corrupted flag, or the launcher's last
// verification of the mod's files (kept natively until those files change). Every view that
// speaks of a damaged mod (the Mods row and its Integrity card, the repair list, Home, the
// crash card) asks here, so they agree.

import type { CrashSummary, LocalMod } from '$lib/bridge/types';
import { formatRelativeTime } from '$lib/format';

export const failedCheck = (m: LocalMod): boolean => m.lastCheck !== null && m.lastCheck !== undefined && !m.lastCheck.ok;

export const needsRepair = (m: LocalMod): boolean => m.corrupted || failedCheck(m);

/** The mods that need a repair, in list order. */
export const repairList = (mods: readonly LocalMod[]): LocalMod[] => mods.filter(needsRepair);

/** One line on why a mod is in the repair list. */
export function repairReason(m: LocalMod, now: number = Date.now()): string {
  if (failedCheck(m)) {
    const bad = m.lastCheck!.badFiles;
    const files = bad.length === 0 ? '' : ` — ${bad.length} bad file${bad.length === 1 ? '' : 's'}: ${bad.join(', ')}`;
    return `Failed its check ${formatRelativeTime(m.lastCheck!.at, now)}${files}`;
  }
  return 'Flagged corrupted by the game';
}

/**
 * The mod a crash most likely comes from, for the crash card's link: a mod in need of repair
 * that the crash's own lines name (by GUID or by name); else the one whose check failed last;
 * else the first the game flags; null when no mod needs a repair.
 */
export function crashSuspect(summary: CrashSummary, mods: readonly LocalMod[]): LocalMod | null {
  const candidates = repairList(mods);
  if (candidates.length === 0) return null;
  const text = [summary.crashLine ?? '', ...summary.errorLines, ...summary.consoleTail].join('\n').toLowerCase();
  const named = candidates.find((m) => text.includes(m.guid.toLowerCase()) || (m.name.length > 2 && text.includes(m.name.toLowerCase())));
  if (named) return named;
  const checked = candidates.filter(failedCheck).sort((a, b) => Date.parse(b.lastCheck!.at) - Date.parse(a.lastCheck!.at));
  return checked[0] ?? candidates[0];
}
