import { describe, expect, it, vi } from 'vitest';
import type { SteamShortcuts } from '$lib/bridge/types';
import { CLOSE_STEAM_FIRST, SteamLibrary } from './steamLibrary.svelte';

function library(status: SteamShortcuts, add: (id: string) => Promise<never | { accounts: number; appid: number; warnings: string[] }>) {
  const toast = vi.fn();
  const deps = {
    steamShortcuts: vi.fn(async () => structuredClone(status)),
    addToSteam: vi.fn(add),
    removeFromSteam: vi.fn(async () => ({ accounts: 1, appid: 1, warnings: [] })),
    restartSteamAndAdd: vi.fn(async (id: string) => {
      status.profileIds.push(id);
      return { accounts: 2, appid: 1, warnings: [] };
    }),
    toast
  };
  return { lib: new SteamLibrary(deps), deps, toast };
}

const empty = (): SteamShortcuts => ({ accounts: 2, steamRunning: true, launcher: false, profileIds: [], unreadable: [] });

describe('the Steam library on the cards', () => {
  it('keeps a refusal while Steam runs on its card, and the restart clears it once added', async () => {
    const status = empty();
    const { lib, toast } = library(status, async () => Promise.reject(CLOSE_STEAM_FIRST));
    await lib.load();
    await lib.add('p1', 'Night Ops');
    expect(lib.refused).toEqual({ p1: CLOSE_STEAM_FIRST });
    expect(toast).not.toHaveBeenCalled();
    expect(lib.added('p1')).toBe(false);

    await lib.restartAndAdd('p1', 'Night Ops');
    expect(lib.refused).toEqual({});
    expect(lib.added('p1')).toBe(true);
    expect(toast).toHaveBeenCalledWith('ok', 'Added to Steam', 'Night Ops — 2 Steam accounts');
    expect(lib.busy).toEqual({});
  });

  it('shows any other failure as a toast, and the launcher entry by the empty id', async () => {
    const status = { ...empty(), launcher: true };
    const { lib, toast } = library(status, async () => Promise.reject('x.vdf is not a file Steam writes: the file is empty; nothing was changed'));
    await lib.load();
    expect(lib.added('')).toBe(true);
    await lib.add('p2', 'Day');
    expect(lib.refused).toEqual({});
    expect(toast).toHaveBeenCalledWith('error', 'Not added to Steam', 'x.vdf is not a file Steam writes: the file is empty; nothing was changed');
  });
});
