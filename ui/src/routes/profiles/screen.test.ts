import { describe, expect, it, vi } from 'vitest';
import type { PresetPreview } from '$lib/bridge/types';
import { deferred, localMod, makeStore, profile } from '$lib/testing/fakes';
import { ProfilesScreen, type ProfilesDeps } from './screen.svelte';

const preview = (name: string): PresetPreview => ({
  name, description: '', extraParams: '', mods: [], present: [], needsDownload: [], estDownloadBytes: null
});

async function loaded(over: Partial<ProfilesDeps> = {}) {
  const { store } = makeStore();
  await store.init();
  const deps: ProfilesDeps = {
    store,
    activateProfile: vi.fn(async (id: string) => ({ profileId: id, linked: 2, copied: 0, missing: [], warnings: [] })),
    exportPreset: vi.fn(async () => 'TW1abc'),
    saveProfile: vi.fn(async (p) => [...store.profiles, p]),
    deleteProfile: vi.fn(async (id) => store.profiles.filter((p) => p.id !== id)),
    importPreset: vi.fn(async () => preview('night ops')),
    applyPreset: vi.fn(async () => store.profiles),
    copyText: vi.fn(async () => {}),
    ...over
  };
  return { store, screen: new ProfilesScreen(deps), deps };
}

const titles = (store: { toasts: { title: string; body: string | null }[] }) => store.toasts.map((t) => [t.title, t.body]);

describe('import preview', () => {
  it('shows an answer that still fits and prefills the name in capitals, numbered when it is taken', async () => {
    const { screen } = await loaded();
    screen.openImport();
    screen.importCode = '  TW1abc ';
    await screen.runPreview();
    expect(screen.preview?.name).toBe('night ops');
    // The store holds a "Night Ops" already.
    expect(screen.importName).toBe('NIGHT OPS (2)');
  });

  it('asks before applying a name that is taken, and applies once told to', async () => {
    const { screen, deps } = await loaded();
    screen.openImport();
    screen.importCode = 'TW1abc';
    await screen.runPreview();
    screen.importName = 'night ops';
    await screen.apply();
    expect(deps.applyPreset).not.toHaveBeenCalled();
    expect(screen.clashing).toBe(true);
    // Another name in the field: the question no longer stands.
    screen.importName = 'night ops 2';
    expect(screen.clashing).toBe(false);
    screen.importName = 'NIGHT OPS';
    await screen.apply(true);
    expect(deps.applyPreset).toHaveBeenCalledWith('TW1abc', 'NIGHT OPS', false);
    expect(screen.importOpen).toBe(false);
  });

  it.each([
    ['the dialog was closed and opened afresh', (s: ProfilesScreen) => (s.closeImport(), s.openImport())],
    ['the dialog was closed', (s: ProfilesScreen) => s.closeImport()],
    ['the code was changed', (s: ProfilesScreen) => (s.importCode = 'TW1other')]
  ])('drops a late answer when %s', async (_, change) => {
    const answer = deferred<PresetPreview>();
    const { screen, store } = await loaded({ importPreset: () => answer.promise });
    screen.openImport();
    screen.importCode = 'TW1abc';
    const running = screen.runPreview();
    change(screen);
    answer.resolve(preview('late'));
    await running;
    expect(screen.preview).toBeNull();
    expect(screen.importName).toBe('');
    expect(store.toasts).toEqual([]);
  });

  it('lets a fresh dialog preview at once, while an old request is still out', async () => {
    const old = deferred<PresetPreview>();
    const importPreset = vi.fn().mockReturnValueOnce(old.promise).mockResolvedValueOnce(preview('fresh'));
    const { screen } = await loaded({ importPreset });
    screen.openImport();
    screen.importCode = 'TW1old';
    const first = screen.runPreview();
    screen.closeImport();
    screen.openImport();
    expect(screen.decoding).toBe(false);
    screen.importCode = 'TW1new';
    await screen.runPreview();
    old.resolve(preview('old'));
    await first;
    expect(screen.preview?.name).toBe('fresh');
    expect(screen.decoding).toBe(false);
  });
});

describe('share code', () => {
  it('says how many characters were copied, not the code; a refused clipboard says to copy by hand', async () => {
    const code = 'TW1' + 'x'.repeat(997);
    const copyText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce('denied');
    const { screen, store } = await loaded({ exportPreset: async () => code, copyText });
    await screen.share(store.profiles[0]);
    await screen.copyCode();
    await screen.copyCode();
    expect(copyText).toHaveBeenCalledWith(code);
    expect(titles(store)).toEqual([
      ['Code copied', '1000 characters on the clipboard'],
      ['Clipboard unavailable', 'Copy the code manually.']
    ]);
    expect(screen.shareCode).toBe(code);
  });
});

describe('saving a loadout that lacks a dependency', () => {
  async function withLibrary() {
    const r = await loaded();
    r.store.localMods = [
      { ...localMod('AA'), name: 'Alpha', dependencies: ['BB'] },
      { ...localMod('BB'), name: 'Bravo' }
    ];
    r.screen.openNew();
    r.screen.working!.name = 'ops';
    r.screen.working!.mods = [{ guid: 'AA', name: 'Alpha', version: null }];
    return r;
  }

  it('offers the dependency first, and adding it saves both', async () => {
    const { screen, deps } = await withLibrary();
    await screen.save();
    expect(deps.saveProfile).not.toHaveBeenCalled();
    expect(screen.lacks).toEqual([{ mod: 'Alpha', guid: 'BB', dependency: 'Bravo' }]);
    await screen.addLacking();
    expect(vi.mocked(deps.saveProfile).mock.calls[0][0].mods.map((m) => m.guid)).toEqual(['AA', 'BB']);
    expect(screen.working).toBeNull();
    expect(screen.lacks).toBeNull();
  });

  it('saves without it when told to', async () => {
    const { screen, deps } = await withLibrary();
    await screen.save();
    await screen.save('as-is');
    expect(vi.mocked(deps.saveProfile).mock.calls[0][0].mods.map((m) => m.guid)).toEqual(['AA']);
  });
});

describe('activation, save and delete', () => {
  it('marks the activated profile active through the store and clears its busy mark either way', async () => {
    const activateProfile = vi.fn().mockResolvedValueOnce({ profileId: 'p1', linked: 2, copied: 1, missing: [], warnings: [] }).mockRejectedValueOnce('locked');
    const { screen, store } = await loaded({ activateProfile });
    const p = store.profiles[0];
    const running = screen.activate(p);
    expect(screen.activating[p.id]).toBe(true);
    await running;
    expect(store.config?.activeProfileId).toBe(p.id);
    await screen.activate(p);
    expect(screen.activating).toEqual({});
    expect(titles(store)).toEqual([[`${p.name} active`, '2 linked, 1 copied.'], ['Activation failed', 'locked']]);
  });

  it('keeps the editor open after a failed save, and a deleted active profile is active no more', async () => {
    const { screen, store } = await loaded({ saveProfile: async () => Promise.reject('disk full') });
    screen.openNew();
    screen.working!.name = 'alpha';
    await screen.save();
    expect(screen.working?.name).toBe('alpha');
    expect(screen.saving).toBe(false);
    expect(titles(store)).toEqual([['Save failed', 'disk full']]);

    store.setActiveProfile('p1');
    screen.askDelete(profile('p1', 'Night Ops'));
    await screen.remove();
    expect(store.profiles).toEqual([]);
    expect(store.config?.activeProfileId).toBeNull();
    expect(screen.deleteTarget).toBeNull();
  });
});
