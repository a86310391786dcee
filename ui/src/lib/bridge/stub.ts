// The development stand-in for the native side: when the page is opened in an ordinary browser
// (no window shell), every command is answered here from sample data kept in memory, after a
// short delay so that loading states show. Failures reject with one string, like the shell.

import type {
  AppConfig,
  AppState,
  LaunchRequest,
  LocalMod,
  LogSession,
  Profile,
  QuarantinedFolder,
  ProfileMod,
  ServerInfo,
  ServerMod,
  WorkshopAsset
} from './types';

const GAME = '/home/player/.local/share/Steam/steamapps/common/Arma Reforger';
const ADDONS = '/home/player/Documents/My Games/ArmaReforger/addons';

function defaultConfig(): AppConfig {
  return {
    gamePath: GAME,
    steamExe: '/home/player/.local/share/Steam/steam.sh',
    libraryDir: null,
    activeProfileId: 'prof-n1ght0p',
    launch: { noSplash: true, closeOnLaunch: false, extraParams: '' },
    favorites: ['7101'],
    serverProfilePins: {},
    protocolRegistered: false,
    crashReportsOptIn: false,
    lampMode: false,
    controllerLayout: 'automatic',
    battlemetricsToken: null
  };
}

function mod(guid: string, name: string, version: string, sizeBytes: number, extra: Partial<LocalMod> = {}): LocalMod {
  return {
    guid,
    name,
    summary: null,
    version,
    versionsCached: [version],
    sizeBytes,
    dependencies: [],
    files: [{ name: 'data.pak', size: sizeBytes, isDownloaded: true, isCorrupted: false }],
    dirPath: `${ADDONS}/${name.replace(/\s+/g, '')}_${guid}`,
    enabled: true,
    favorite: false,
    corrupted: false,
    source: 'game',
    lastCheck: null,
    ...extra
  };
}

function sampleMods(): LocalMod[] {
  return [
    mod('5965550F24A0C152', 'Where Am I', '1.2.0', 2_411_520, { favorite: true }),
    mod('59727DAE364DEADB', 'WCS Weapons', '3.4.1', 1_288_490_188, { versionsCached: ['3.4.0', '3.4.1'] }),
    mod('5E389BB9F58B79A6', 'Night Vision Optics', '0.9.7', 96_468_992, { corrupted: true })
  ];
}

function sampleProfiles(): Profile[] {
  const at = '2026-05-30T18:12:04+00:00';
  const pm = (m: LocalMod): ProfileMod => ({ guid: m.guid, name: m.name, version: null });
  const [a, b, c] = sampleMods();
  return [
    { id: 'prof-n1ght0p', name: 'Night Ops', description: 'Low-light loadout', mods: [pm(a), pm(c)], extraParams: '', createdAt: at, updatedAt: at },
    { id: 'prof-v4n1lla', name: 'Vanilla Plus', description: '', mods: [pm(a), pm(b)], extraParams: '-maxFPS 120', createdAt: at, updatedAt: at }
  ];
}

function server(id: string, name: string, ip: string, players: number, scenario: string, mods: ServerMod[]): ServerInfo {
  return {
    id, name, ip, port: 2001, portQuery: 17777, players, maxPlayers: 64, rank: Number(id) % 500,
    country: 'GB', status: 'online', version: '1.3.0.173', password: false, official: false,
    battlEye: true, platforms: ['PLATFORM_PC'], scenarioName: scenario, mods
  };
}

function sampleServers(): ServerInfo[] {
  const wcs: ServerMod = { modId: '59727DAE364DEADB', name: 'WCS Weapons', version: '3.4.1' };
  const nvo: ServerMod = { modId: '5E389BB9F58B79A6', name: 'Night Vision Optics', version: '1.0.0' };
  return [
    server('7101', 'Tarnwick Night Ops | Everon', '203.0.113.10', 48, 'Conflict - Everon', [nvo]),
    server('7102', 'Rolling Thunder [EU]', '203.0.113.22', 61, 'Conflict - Arland', [wcs]),
    server('7103', 'Quiet Coast Training', '198.51.100.7', 3, 'Game Master - Everon', []),
    { ...server('7104', 'Old Garrison (offline)', '198.51.100.40', 0, 'Combat Ops - Arland', []), status: 'offline' }
  ];
}

function sampleAssets(): WorkshopAsset[] {
  const asset = (id: string, name: string, author: string, version: string, sizeBytes: number): WorkshopAsset => ({
    id, name, summary: `${name} for the long-wave crowd.`, author, currentVersion: version, sizeBytes,
    averageRating: 0.91, ratingCount: 812, subscriberCount: 40_210, tags: ['Weapons'], thumbnailUrl: null
  });
  return [
    asset('59727DAE364DEADB', 'WCS Weapons', 'relay-works', '3.4.1', 1_288_490_188),
    asset('5E389BB9F58B79A6', 'Night Vision Optics', 'owl-lab', '1.0.0', 101_711_872),
    asset('60A1B2C3D4E5F607', 'Field Radio Chatter', 'static-noise', '2.0.3', 18_874_368)
  ];
}

function sampleSessions(): LogSession[] {
  return [
    { dirName: 'logs_2026-06-03_21-04-11', startedAt: '2026-06-03T21:04:11', hasCrash: true, sizeBytes: 1_842_113 },
    { dirName: 'logs_2026-06-02_19-40-02', startedAt: '2026-06-02T19:40:02', hasCrash: false, sizeBytes: 922_880 }
  ];
}

const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
const nowIso = () => new Date().toISOString();

/** A fresh stand-in with its own sample data. */
export function createStub(delayMs = 120) {
  let config = defaultConfig();
  let profiles = sampleProfiles();
  let mods = sampleMods();
  let quarantined: QuarantinedFolder[] = [];
  const servers = sampleServers();
  const assets = sampleAssets();

  const appState = (): AppState => ({
    config: clone(config),
    steam: {
      steamExe: '/home/player/.local/share/Steam/steam.sh',
      gamePath: GAME,
      gameBuild: '18423117',
      personaName: 'Player',
      defaultAddonsDir: ADDONS
    },
    firstRun: false,
    version: __TW_VERSION__,
    battlEyePresent: true
  });

  const findProfile = (id: unknown) => profiles.find((p) => p.id === id);
  const arg = <T>(args: Record<string, unknown> | undefined, name: string) => args?.[name] as T;

  const handlers: Record<string, (args?: Record<string, unknown>) => unknown> = {
    get_app_state: appState,
    save_config: (args) => {
      config = clone(arg<AppConfig>(args, 'config'));
      return null;
    },
    detect_steam: appState,
    fetch_servers: (args) => {
      const search = (arg<{ search?: string | null }>(args, 'opts')?.search ?? '').toLowerCase();
      return { servers: servers.filter((s) => s.name.toLowerCase().includes(search)), nextKey: null, totalEstimate: servers.length };
    },
    fetch_server: (args) => ({ servers: servers.filter((s) => s.id === arg(args, 'id')), nextKey: null, totalEstimate: null }),
    a2s_ping: (args) =>
      arg<{ host: string; port: number }[]>(args, 'targets').map((t) => {
        const s = servers.find((x) => x.ip === t.host);
        return {
          host: t.host, port: t.port, ok: !!s, pingMs: s ? 42 : null, name: s?.name ?? null,
          players: s?.players ?? null, maxPlayers: s?.maxPlayers ?? null, scenario: s?.scenarioName ?? null,
          version: s?.version ?? null, error: s ? null : 'Timed out'
        };
      }),
    // Outside the shell nothing is kept between visits, and nothing reaches the desktop.
    load_server_cache: () => null,
    save_server_cache: () => null,
    notify_desktop: () => ({ shown: false, reason: 'not in the launcher window' }),
    ping_hosts: (args) =>
      arg<{ id: string; ip: string }[]>(args, 'targets').map((t) => ({ id: t.id, ms: 18 + (t.ip.length * 7) % 90 })),
    scan_local_mods: () => clone(mods),
    verify_mod: (args) => {
      const guid = arg<string>(args, 'guid');
      const m = mods.find((x) => x.guid === guid.toUpperCase());
      if (!m) throw 'Mod not installed.';
      const result = m.corrupted
        ? { guid, ok: false, checkedFiles: 1, badFiles: ['data.pak (sha512 mismatch)'], detail: null }
        : { guid, ok: true, checkedFiles: 1, badFiles: [], detail: '1 file(s) verified clean.' };
      m.lastCheck = { at: nowIso(), ok: result.ok, checkedFiles: 1, badFiles: result.badFiles };
      return result;
    },
    list_quarantined: () => clone(quarantined),
    delete_quarantined: (args) => {
      const paths = arg<string[]>(args, 'paths');
      const gone = quarantined.filter((q) => paths.includes(q.path));
      if (gone.length !== paths.length) throw 'Not a quarantined folder.';
      quarantined = quarantined.filter((q) => !paths.includes(q.path));
      return { deleted: gone.length, freedBytes: gone.reduce((sum, q) => sum + q.sizeBytes, 0) };
    },
    start_empty_library: (args) => {
      config.libraryDir = arg<string>(args, 'newDir');
      return null;
    },
    suggest_library_dir: () => '/home/player/TWLauncher/Library',
    repair_mod: (args) => {
      const guid = arg<string>(args, 'guid');
      const m = mods.find((x) => x.guid === guid.toUpperCase());
      mods = mods.filter((x) => x.guid !== guid.toUpperCase());
      if (m) quarantined.push({ name: `${m.dirPath.split('/').pop()}.corrupt-1780000000`, path: `${m.dirPath}.corrupt-1780000000`, source: m.source, guid: m.guid, sizeBytes: m.sizeBytes });
      return { guid, ok: true, checkedFiles: 0, badFiles: [], detail: 'Moved to quarantine.' };
    },
    set_mod_user_state: (args) => {
      const m = mods.find((x) => x.guid === arg<string>(args, 'guid').toUpperCase());
      if (!m) throw 'Mod not installed.';
      const enabled = arg<boolean | null>(args, 'enabled');
      const favorite = arg<boolean | null>(args, 'favorite');
      if (enabled !== null && enabled !== undefined) m.enabled = enabled;
      if (favorite !== null && favorite !== undefined) m.favorite = favorite;
      return null;
    },
    migrate_library: (args) => {
      config.libraryDir = arg<string>(args, 'newDir');
      return null;
    },
    plan_library_move: () => ({
      wholeLibrary: Boolean(config.libraryDir),
      source: config.libraryDir ?? '/mnt/games/Reforger/addons',
      files: mods.length,
      neededBytes: mods.reduce((sum, m) => sum + m.sizeBytes, 0),
      freeBytes: 512 * 1024 ** 3,
      cutOffMove: null
    }),
    remove_cut_off_copies: () => ({ folder: '', removed: 0 }),
    library_space: () => ({
      path: config.libraryDir ?? ADDONS,
      freeBytes: 512 * 1024 ** 3,
      totalBytes: 1024 ** 4,
      cacheBytes: 0
    }),
    folder_places: () => [{ kind: 'home', name: 'Home', path: '/home/player', freeBytes: 512 * 1024 ** 3 }],
    list_folders: (args) => {
      const path = arg<string>(args, 'path');
      const parent = path === '/' ? null : path.replace(/\/[^/]*$/, '') || '/';
      const names = ['Documents', 'Games', 'TWLauncher'];
      const folders = names.map((name) => ({ name, path: `${path.replace(/\/$/, '')}/${name}`, freeBytes: 512 * 1024 ** 3, hidden: false }));
      return { path, parent, freeBytes: 512 * 1024 ** 3, folders };
    },
    // There is no Steam keyboard outside the window; asking for one does nothing.
    steam_keyboard: () => null,
    workshop_search: (args) => {
      const query = arg<string>(args, 'query').toLowerCase();
      const found = assets.filter((a) => a.name.toLowerCase().includes(query));
      return { assets: found, total: found.length, page: arg<number>(args, 'page') };
    },
    workshop_get: (args) => {
      const a = assets.find((x) => x.id === arg(args, 'guid'));
      if (!a) throw 'Workshop asset not found.';
      return {
        ...a, description: a.summary, createdAt: '2025-11-02T10:00:00Z', updatedAt: '2026-05-28T08:30:00Z',
        versions: [{ version: a.currentVersion ?? '1.0.0', gameVersion: '1.3.0', sizeBytes: a.sizeBytes, createdAt: '2026-05-28T08:30:00Z' }],
        dependencies: [], scenarios: []
      };
    },
    get_profiles: () => clone(profiles),
    save_profile: (args) => {
      const p = { ...clone(arg<Profile>(args, 'profile')), updatedAt: nowIso() };
      const at = profiles.findIndex((x) => x.id === p.id);
      if (at >= 0) profiles[at] = p;
      else profiles.push(p);
      return clone(profiles);
    },
    delete_profile: (args) => {
      profiles = profiles.filter((p) => p.id !== arg(args, 'id'));
      if (config.activeProfileId === arg(args, 'id')) config.activeProfileId = null;
      return clone(profiles);
    },
    steam_shortcuts: () => ({ accounts: 0, steamRunning: false, launcher: false, profileIds: [], unreadable: [] }),
    add_to_steam: () => {
      throw 'Steam is not installed (no Steam folder found)';
    },
    remove_from_steam: () => ({ accounts: 0, appid: 0, warnings: [] }),
    restart_steam_and_add: () => {
      throw 'Steam is not installed (no Steam folder found)';
    },
    activate_profile: (args) => {
      const p = findProfile(arg(args, 'id'));
      if (!p) throw 'Profile not found.';
      config.activeProfileId = p.id;
      const missing = p.mods.filter((m) => !mods.some((x) => x.guid === m.guid.toUpperCase()));
      return { profileId: p.id, linked: p.mods.length - missing.length, copied: 0, missing, warnings: [] };
    },
    export_preset: (args) => {
      if (!findProfile(arg(args, 'profileId'))) throw 'Profile not found.';
      return 'TW1-DEVSTUB-SAMPLE-CODE';
    },
    import_preset: () => {
      const [a, b] = sampleProfiles()[1].mods;
      const missingMod: ProfileMod = { guid: '60A1B2C3D4E5F607', name: 'Field Radio Chatter', version: '2.0.3' };
      return {
        name: 'Shared Loadout', description: 'From a friend', mods: [a, b, missingMod], extraParams: '',
        present: [a, b], needsDownload: [missingMod], estDownloadBytes: null
      };
    },
    apply_preset: (args) => {
      const id = 'prof-' + Math.random().toString(36).slice(2, 9);
      const at = nowIso();
      profiles.push({ id, name: arg<string>(args, 'name'), description: '', mods: [], extraParams: '', createdAt: at, updatedAt: at });
      return clone(profiles);
    },
    preflight: (args) => {
      const items = arg<ServerMod[]>(args, 'serverMods').map((m) => {
        const local = mods.find((x) => x.guid === m.modId.toUpperCase());
        const status = !local ? 'missing' : !m.version || m.version === local.version ? 'current' : 'needsUpdate';
        const size = status === 'current' ? null : assets.find((a) => a.id === m.modId.toUpperCase())?.sizeBytes ?? null;
        return { mod: m, status, localVersion: local?.version ?? null, sizeBytes: size };
      });
      return {
        items,
        okCount: items.filter((i) => i.status === 'current').length,
        downloadBytes: items.reduce((sum, i) => sum + (i.sizeBytes ?? 0), 0),
        profileId: arg(args, 'profileId') ?? null
      };
    },
    launch_game: (args) => {
      const req = arg<LaunchRequest>(args, 'req') ?? {};
      const words = ['-applaunch', '1874880'];
      if (req.connect) words.push('-client', '-connect', req.connect);
      if (config.launch.noSplash) words.push('-noSplash');
      return { ok: true, command: `"${config.steamExe}" ${words.join(' ')}`, error: null };
    },
    game_status: () => 'notRunning',
    get_log_sessions: sampleSessions,
    get_crash_summary: (args) => ({
      dirName: arg<string>(args, 'dirName'),
      crashLine: 'Application crashed! Generated memory dump.',
      errorLines: ['SCRIPT (E): Virtual Machine Exception'],
      context: null,
      consoleTail: ['Game successfully created.', 'Application crashed! Generated memory dump.']
    }),
    get_last_good: () => null,
    get_last_launch: () => null,
    revert_to_last_good: () => {
      throw 'No earlier good launch of this profile to go back to.';
    },
    undo_revert: () => {
      throw 'Nothing to undo.';
    },
    cancel_verify: () => false,
    export_diag_bundle: () => '/home/player/Desktop/twlauncher-diagnostics.zip',
    register_protocol: () => {
      config.protocolRegistered = true;
      return true;
    },
    unregister_protocol: () => {
      config.protocolRegistered = false;
      return true;
    },
    portable_status: () => ({ bundle: null, menuEntry: false }),
    set_portable_menu_entry: () => {
      throw 'Not running from the portable bundle.';
    }
  };

  return {
    commands: Object.keys(handlers),
    invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
      return new Promise((resolve, reject) => {
        setTimeout(() => {
          const handler = handlers[command];
          if (!handler) return reject(`Unknown command: ${command}`);
          try {
            resolve(handler(args));
          } catch (error) {
            reject(typeof error === 'string' ? error : String(error));
          }
        }, delayMs);
      });
    }
  };
}

let instance: ReturnType<typeof createStub> | undefined;

/** Answers one command from the page's shared stand-in. */
export function stubInvoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
  instance ??= createStub();
  return instance.invoke(command, args);
}
