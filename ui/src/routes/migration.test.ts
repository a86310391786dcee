import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MigrateProgress } from '$lib/bridge/types';
import { makeStore } from '$lib/testing/fakes';
import { MIGRATION_DONE, MIGRATION_END_MS, MIGRATION_TITLE, migrationBody, migrationToasts, moveLibrary } from './migration';

const ev = (stage: string, current = 0, total = 0, more: Partial<MigrateProgress> = {}): MigrateProgress => ({
  stage, current, total, currentFile: null, error: null, ...more
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('migration toasts', () => {
  it.each([
    [ev('scanning'), 'scanning 0/0'],
    [ev('copying', 2, 3, { currentFile: 'WCS_59727DAE/data.pak' }), 'copying 2/3 — WCS_59727DAE/data.pak'],
    [ev('done', 3, 3), MIGRATION_DONE],
    [ev('error', 2, 3, { error: 'Copy failed for a.pak (denied)' }), 'Copy failed for a.pak (denied)'],
    [ev('error', 2, 3), 'Migration failed']
  ])('body of %o', (p, body) => {
    expect(migrationBody(p)).toBe(body);
  });

  it('keeps one sticky toast through a whole move and removes it six seconds after the end', () => {
    const { store } = makeStore();
    const onEvent = migrationToasts(store);
    onEvent(ev('scanning'));
    expect(store.toasts).toEqual([{ id: 1, kind: 'info', title: MIGRATION_TITLE, body: 'scanning 0/0', sticky: true }]);
    onEvent(ev('copying', 1, 2, { currentFile: 'a/meta' }));
    vi.advanceTimersByTime(30_000); // sticky: no five-second dismissal
    onEvent(ev('copying', 2, 2, { currentFile: 'a/data.pak' }));
    expect(store.toasts).toEqual([{ id: 1, kind: 'info', title: MIGRATION_TITLE, body: 'copying 2/2 — a/data.pak', sticky: true }]);
    onEvent(ev('done', 2, 2));
    expect(store.toasts).toMatchObject([{ id: 1, kind: 'ok', body: MIGRATION_DONE }]);
    vi.advanceTimersByTime(MIGRATION_END_MS - 1);
    expect(store.toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(store.toasts).toEqual([]);
  });

  it('starts a new toast after an end, and a failure turns the toast red', () => {
    const { store } = makeStore();
    const onEvent = migrationToasts(store);
    onEvent(ev('scanning'));
    onEvent(ev('error', 1, 4, { error: 'Copy failed for x (gone)' }));
    expect(store.toasts).toMatchObject([{ id: 1, kind: 'error', body: 'Copy failed for x (gone)' }]);
    onEvent(ev('scanning'));
    expect(store.toasts.map((t) => [t.id, t.kind])).toEqual([[1, 'error'], [2, 'info']]);
    vi.advanceTimersByTime(MIGRATION_END_MS);
    expect(store.toasts.map((t) => t.id)).toEqual([2]);
  });

  it('a "done" with no toast on screen creates a sticky one that goes six seconds later', () => {
    const { store } = makeStore();
    migrationToasts(store)(ev('done'));
    expect(store.toasts).toEqual([{ id: 1, kind: 'info', title: MIGRATION_TITLE, body: MIGRATION_DONE, sticky: true }]);
    vi.advanceTimersByTime(MIGRATION_END_MS - 1);
    expect(store.toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(store.toasts).toEqual([]);
  });

  it('a first event that is a failure creates the toast as an error', () => {
    const { store } = makeStore();
    migrationToasts(store)(ev('error', 0, 0, { error: 'No game addons directory detected.' }));
    expect(store.toasts).toMatchObject([{ kind: 'error', sticky: true, body: 'No game addons directory detected.' }]);
  });
});

describe('moveLibrary', () => {
  it('moves to the trimmed folder, takes it as the library and rescans; a refusal changes nothing', async () => {
    vi.useRealTimers();
    const { store, commands } = makeStore();
    await store.init();
    const migrateLibrary = vi.fn().mockResolvedValueOnce(null).mockRejectedValueOnce('The new library folder cannot lie inside the game addons directory.');
    expect(await moveLibrary({ store, migrateLibrary }, '  /mnt/big/Library ')).toBe(true);
    expect(migrateLibrary).toHaveBeenCalledWith('/mnt/big/Library');
    expect(store.config?.libraryDir).toBe('/mnt/big/Library');
    expect(commands.scanLocalMods).toHaveBeenCalledTimes(2);

    expect(await moveLibrary({ store, migrateLibrary }, '/games/addons/x')).toBe(false);
    expect(store.config?.libraryDir).toBe('/mnt/big/Library');
    expect(store.toasts.map((t) => [t.kind, t.title, t.body])).toEqual([
      ['ok', 'Library moved', 'The mod library now lives at /mnt/big/Library.'],
      ['error', 'Migration failed', 'The new library folder cannot lie inside the game addons directory.']
    ]);
    expect(await moveLibrary({ store, migrateLibrary }, '   ')).toBe(false);
    expect(migrateLibrary).toHaveBeenCalledTimes(2);
  });
});
