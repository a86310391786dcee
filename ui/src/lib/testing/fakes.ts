// Test helpers: sample records, a store over mocked commands, promises settled by hand, and an
// in-memory Storage.

import { vi } from 'vitest';
import type { AppConfig, AppState, LocalMod, Profile } from '$lib/bridge/types';
import { AppStore, type AppStoreCommands } from '$lib/stores/app.svelte';

export function sampleConfig(over: Partial<AppConfig> = {}): AppConfig {
  return {
    gamePath: '/games/ArmaReforger',
    steamExe: '/steam/steam.sh',
    libraryDir: null,
    activeProfileId: null,
    launch: { noSplash: true, closeOnLaunch: false, extraParams: '' },
    favorites: [],
    serverProfilePins: {},
    protocolRegistered: false,
    crashReportsOptIn: false,
    lampMode: false,
    controllerLayout: 'automatic',
    battlemetricsToken: null,
    ...over
  };
}

export function sampleState(config: Partial<AppConfig> = {}): AppState {
  return {
    config: sampleConfig(config),
    steam: { steamExe: '/steam/steam.sh', gamePath: '/games/ArmaReforger', gameBuild: '1', personaName: null, defaultAddonsDir: null },
    firstRun: false,
    version: __TW_VERSION__,
    battlEyePresent: true
  };
}

export function profile(id: string, name: string): Profile {
  return { id, name, description: '', mods: [], extraParams: '', createdAt: '', updatedAt: '' };
}

export function localMod(guid: string): LocalMod {
  return {
    guid, name: guid, summary: null, version: '1.0.0', versionsCached: [], sizeBytes: 1, dependencies: [],
    files: [], dirPath: `/addons/${guid}`, enabled: null, favorite: null, corrupted: false, source: 'game', lastCheck: null
  };
}

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function memoryStorage(initial: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(initial));
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (k) => map.get(k) ?? null,
    key: (i) => [...map.keys()][i] ?? null,
    removeItem: (k) => void map.delete(k),
    setItem: (k, v) => void map.set(k, String(v))
  };
}

/** Commands that answer with the given records unless a test replaces them. */
export function fakeCommands(over: Partial<AppStoreCommands> = {}) {
  return {
    getAppState: vi.fn(over.getAppState ?? (async () => sampleState())),
    getProfiles: vi.fn(over.getProfiles ?? (async () => [profile('p1', 'Night Ops')])),
    scanLocalMods: vi.fn(over.scanLocalMods ?? (async () => [localMod('AAAA000000000001')])),
    saveConfig: vi.fn(over.saveConfig ?? (async (_config: AppConfig): Promise<unknown> => null))
  };
}

export function makeStore(over: Partial<AppStoreCommands> = {}, storage: Storage | null = memoryStorage()) {
  const commands = fakeCommands(over);
  const store = new AppStore({ commands, storage: () => storage });
  return { store, commands };
}
