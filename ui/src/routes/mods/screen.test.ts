import { describe, expect, it, vi } from 'vitest';
import type { LocalMod, VerifyResult } from '$lib/bridge/types';
import { ROW_LIMIT } from '$lib/limits';
import { deferred, localMod, makeStore } from '$lib/testing/fakes';
import { ModsScreen, type ModsDeps } from './screen.svelte';

const named = (guid: string, name: string, over: Partial<LocalMod> = {}): LocalMod => ({ ...localMod(guid), name, ...over });
const result = (guid: string, ok: boolean, detail: string): VerifyResult => ({ guid, ok, checkedFiles: 3, badFiles: [], detail });

async function loaded(mods: LocalMod[], over: Partial<ModsDeps> = {}) {
  const { store, commands } = makeStore({ scanLocalMods: async () => mods });
  await store.init();
  const deps: ModsDeps = {
    store,
    setModUserState: vi.fn(async () => null),
    repairMod: vi.fn(async (guid: string) => result(guid, true, '3 file(s) restored.')),
    listQuarantined: vi.fn(async () => []),
    deleteQuarantined: vi.fn(async (paths: string[]) => ({ deleted: paths.length, freedBytes: 0 })),
    migrateLibrary: vi.fn(async () => null),
    verifyMod: vi.fn(async (guid: string) => result(guid, true, 'all match')),
    cancelVerify: vi.fn(async () => true),
    listen: () => () => {},
    ...over
  };
  return { store, commands, screen: new ModsScreen(deps), deps };
}

const toasts = (store: { toasts: { kind: string; title: string; body: string | null }[] }) =>
  store.toasts.map((t) => [t.kind, t.title, t.body]);

describe('rows', () => {
  it('draws at most the row limit of what the filters let through', async () => {
    const many = Array.from({ length: ROW_LIMIT + 5 }, (_, i) => named(`G${i}`, i === 3 ? 'Zeus tools' : `Mod ${i}`, { corrupted: i === 7 }));
    const { screen } = await loaded(many);
    expect([screen.visible.length, screen.shown.length]).toEqual([ROW_LIMIT + 5, ROW_LIMIT]);
    screen.stateFilter = 'corrupted';
    expect(screen.shown.map((m) => m.name)).toEqual(['Mod 7']);
    screen.stateFilter = 'all';
    screen.filterText = 'zeus';
    expect(screen.shown.map((m) => m.name)).toEqual(['Zeus tools']);
  });
});

describe('the enable switch', () => {
  it('writes the flag, then records it in the store; a second click meanwhile sends nothing', async () => {
    const answer = deferred<unknown>();
    const setModUserState = vi.fn().mockReturnValueOnce(answer.promise).mockResolvedValue(null);
    const { screen, store } = await loaded([named('A', 'WCS')], { setModUserState });
    const first = screen.toggle(store.localMods[0]);
    await screen.toggle(store.localMods[0]);
    expect(setModUserState).toHaveBeenCalledTimes(1);
    expect(store.localMods[0].enabled).toBeNull();
    answer.resolve(null);
    await first;
    expect(setModUserState).toHaveBeenCalledWith('A', false, null);
    expect(store.localMods[0].enabled).toBe(false);
    await screen.toggle(store.localMods[0]);
    expect(store.localMods[0].enabled).toBe(true);
  });

  it('a refused write keeps the flag, says why, and lets the player try again', async () => {
    const setModUserState = vi.fn().mockRejectedValueOnce('settings file locked').mockResolvedValue(null);
    const { screen, store } = await loaded([named('A', 'WCS', { enabled: false })], { setModUserState });
    await screen.toggle(store.localMods[0]);
    expect(store.localMods[0].enabled).toBe(false);
    expect(toasts(store)).toEqual([['error', 'State not saved', 'settings file locked']]);
    await screen.toggle(store.localMods[0]);
    expect(store.localMods[0].enabled).toBe(true);
  });
});

describe('repair', () => {
  it.each([
    ['a repair that worked', async (g: string) => result(g, true, '3 file(s) restored.'), [['ok', 'WCS repaired', '3 file(s) restored.']], 2, null],
    ['a repair that could not mend the files', async (g: string) => result(g, false, 'No source for 2 files.'), [['error', 'WCS repair failed', 'No source for 2 files.']], 1, null],
    ['a failed command', async () => Promise.reject('workshop unreachable'), [['error', 'Repair failed', 'workshop unreachable']], 1, 'A']
  ])('after %s: the notice, a rescan only for a mended mod, the dialog closed once answered', async (_, repairMod, expected, scans, target) => {
    const { screen, store, commands } = await loaded([named('A', 'WCS', { corrupted: true })], { repairMod: vi.fn(repairMod) });
    screen.openRepair('A');
    const running = screen.repair();
    expect(screen.repairing).toBe(true);
    await running;
    expect(toasts(store)).toEqual(expected);
    expect(commands.scanLocalMods).toHaveBeenCalledTimes(scans);
    expect([screen.repairTarget, screen.repairing]).toEqual([target, false]);
  });

  it('a failed check puts the mod in the repair list at once, and the dialog opens on it', async () => {
    const bad = { ...result('B', false, ''), badFiles: ['data.pak (sha512 mismatch)'], detail: null };
    const { screen, store } = await loaded([named('A', 'Flagged', { corrupted: true }), named('B', 'Kitchen')], {
      verifyMod: vi.fn(async () => bad)
    });
    expect(screen.corrupted.map((m) => m.name)).toEqual(['Flagged']);
    await screen.verifier.verify(screen.mods[1]);
    expect(store.localMods[1].lastCheck).toMatchObject({ ok: false, badFiles: ['data.pak (sha512 mismatch)'] });
    expect(screen.corrupted.map((m) => m.name)).toEqual(['Flagged', 'Kitchen']);
    screen.stateFilter = 'corrupted';
    expect(screen.visible.map((m) => m.name)).toEqual(['Flagged', 'Kitchen']);
    screen.openRepair('B');
    expect([screen.repairOpen, screen.repairTarget]).toEqual([true, 'B']);
  });

  it('deletes exactly the folders listed, then reads the list again', async () => {
    const folders = [
      { name: 'A.corrupt-1', path: '/lib/addons/A.corrupt-1', source: 'library' as const, guid: 'A', sizeBytes: 2048 },
      { name: 'A.corrupt-2', path: '/game/addons/A.corrupt-2', source: 'game' as const, guid: 'A', sizeBytes: 1024 }
    ];
    let listed = folders;
    const deleteQuarantined = vi.fn(async (paths: string[]) => {
      listed = [];
      return { deleted: paths.length, freedBytes: 3072 };
    });
    const { screen, store } = await loaded([], { listQuarantined: vi.fn(async () => listed), deleteQuarantined });
    screen.openRepair();
    await vi.waitFor(() => expect(screen.quarantined).toHaveLength(2));
    await screen.deleteQuarantine();
    expect(deleteQuarantined).toHaveBeenCalledWith(['/lib/addons/A.corrupt-1', '/game/addons/A.corrupt-2']);
    expect(toasts(store)).toEqual([['ok', 'Quarantined files deleted', '2 folders · 3 KB freed']]);
    expect(screen.quarantined).toEqual([]);
  });
});

describe('rescan, move and verify all', () => {
  it('a failed rescan says so and keeps the list', async () => {
    const { screen, store, commands } = await loaded([named('A', 'WCS')]);
    commands.scanLocalMods.mockRejectedValueOnce('addons folder unreadable');
    await screen.rescan();
    expect(toasts(store)).toEqual([['error', 'Rescan failed', 'addons folder unreadable']]);
    expect(store.localMods.map((m) => m.guid)).toEqual(['A']);
  });

  it('a move that went through closes the dialog; a refused one keeps it and the typed folder', async () => {
    const migrateLibrary = vi.fn().mockRejectedValueOnce('The new library folder must be an absolute path.').mockResolvedValue(null);
    const { screen, store } = await loaded([named('A', 'WCS')], { migrateLibrary });
    screen.openMove();
    screen.newFolder = 'relative/lib';
    await screen.move();
    expect([screen.moveOpen, screen.newFolder, screen.moving]).toEqual([true, 'relative/lib', false]);
    expect(store.toasts.map((t) => t.title)).toEqual(['Migration failed']);
    screen.newFolder = ' /mnt/lib ';
    await screen.move();
    expect([screen.moveOpen, screen.newFolder, store.config?.libraryDir]).toEqual([false, '', '/mnt/lib']);
  });

  it('verify all checks the mods not already known corrupted, and cannot start twice', async () => {
    const answer = deferred<VerifyResult>();
    const verifyMod = vi.fn().mockReturnValueOnce(answer.promise).mockImplementation(async (g: string) => result(g, true, 'all match'));
    const { screen, store } = await loaded([named('A', 'WCS'), named('B', 'RHS', { corrupted: true }), named('C', 'ACE')], { verifyMod });
    expect(screen.canVerifyAll).toBe(true);
    screen.verifyAll();
    expect(screen.canVerifyAll).toBe(false);
    answer.resolve(result('A', true, 'all match'));
    await vi.waitFor(() => expect(screen.canVerifyAll).toBe(true));
    expect(verifyMod.mock.calls.map((c) => c[0])).toEqual(['A', 'C']);
    expect(toasts(store)).toEqual([['ok', 'All mods verified', '2 mod(s) match their manifests.']]);
  });
});
