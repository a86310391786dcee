// The storage card's bar: the library's size against the free space of its disk, split into what
// takes the room — the largest mods, the rest of them together and the version cache.

import type { LocalMod } from '$lib/bridge/types';
import { formatBytes } from '$lib/format';

/** Mods named in the bar on their own; the others share one part. */
export const LARGEST_SHOWN = 3;

export interface Part {
  key: string;
  label: string;
  bytes: number;
  /** Share of the bar, 0–100. */
  percent: number;
  kind: 'mod' | 'others' | 'cache' | 'free';
}

export interface StorageBar {
  used: number;
  parts: Part[];
  /** One sentence for screen readers, naming every part and its size. */
  summary: string;
}

/**
 * The bar's parts in order: the largest mods, the other mods, the version cache, then the free
 * space. Parts of no bytes are left out. Without a known free space the bar measures the
 * library alone.
 */
export function storageBar(mods: LocalMod[], cacheBytes: number, freeBytes: number | null): StorageBar {
  const sorted = [...mods].sort((a, b) => b.sizeBytes - a.sizeBytes || a.name.localeCompare(b.name));
  const largest = sorted.slice(0, LARGEST_SHOWN);
  const rest = sorted.length - largest.length;
  const others = sorted.slice(LARGEST_SHOWN).reduce((sum, m) => sum + m.sizeBytes, 0);
  const used = mods.reduce((sum, m) => sum + m.sizeBytes, 0) + cacheBytes;
  const whole = used + (freeBytes ?? 0);
  const raw: Omit<Part, 'percent'>[] = [
    ...largest.map((m) => ({ key: `mod-${m.guid}`, label: m.name, bytes: m.sizeBytes, kind: 'mod' as const })),
    { key: 'others', label: `${rest} other mod${rest === 1 ? '' : 's'}`, bytes: others, kind: 'others' },
    { key: 'cache', label: 'Version cache', bytes: cacheBytes, kind: 'cache' },
    { key: 'free', label: 'Free on this disk', bytes: freeBytes ?? 0, kind: 'free' }
  ];
  const parts = raw
    .filter((p) => p.bytes > 0)
    .map((p) => ({ ...p, percent: whole > 0 ? (p.bytes / whole) * 100 : 0 }));
  const summary = parts.map((p) => `${p.label} ${formatBytes(p.bytes)}`).join(', ');
  return { used, parts, summary };
}
