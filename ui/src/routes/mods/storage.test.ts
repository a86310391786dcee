import { describe, expect, it } from 'vitest';
import type { LocalMod } from '$lib/bridge/types';
import { localMod } from '$lib/testing/fakes';
import { storageBar } from './storage';

const MIB = 1024 ** 2;
const mod = (name: string, sizeBytes: number): LocalMod => ({ ...localMod(name.toUpperCase()), name, sizeBytes });

describe('the storage bar', () => {
  it('names the three largest mods, sums the rest, adds the cache and the free space, all on one scale', () => {
    const mods = [mod('small', 10 * MIB), mod('huge', 400 * MIB), mod('mid', 100 * MIB), mod('big', 200 * MIB), mod('tiny', 10 * MIB)];
    const bar = storageBar(mods, 80 * MIB, 200 * MIB);
    expect(bar.used).toBe(800 * MIB);
    expect(bar.parts.map((p) => [p.label, p.bytes / MIB, p.percent])).toEqual([
      ['huge', 400, 40],
      ['big', 200, 20],
      ['mid', 100, 10],
      ['2 other mods', 20, 2],
      ['Version cache', 80, 8],
      ['Free on this disk', 200, 20]
    ]);
    expect(bar.summary).toBe('huge 400 MB, big 200 MB, mid 100 MB, 2 other mods 20 MB, Version cache 80 MB, Free on this disk 200 MB');
  });

  it('leaves out empty parts, and without a known free space measures the library alone', () => {
    const bar = storageBar([mod('only', 30 * MIB)], 0, null);
    expect(bar.parts.map((p) => [p.label, p.percent])).toEqual([['only', 100]]);
    expect(storageBar([], 0, null)).toEqual({ used: 0, parts: [], summary: '' });
  });
});
