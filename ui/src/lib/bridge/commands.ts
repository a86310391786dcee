// One thin typed wrapper per native command that the page calls. Each resolves with the
// command's result and rejects with its error string.

import { invoke } from './client';
import type {
  SteamShortcutChange,
  SteamShortcuts,
  A2sResult,
  A2sTarget,
  ActivationReport,
  AppConfig,
  AppState,
  CrashSummary,
  LastGood,
  LastLaunch,
  LibrarySpace,
  LaunchRequest,
  LaunchResult,
  LocalMod,
  MovePlanInfo,
  CutOffRemoval,
  LogSession,
  NotifyResult,
  PingResult,
  PingTarget,
  PreflightReport,
  PresetPreview,
  Profile,
  QuarantinedFolder,
  ServerInfo,
  ServerMod,
  ServerCache,
  ServerPage,
  RevertReport,
  ServerQueryOpts,
  UndoReport,
  VerifyResult,
  WorkshopAssetDetail,
  WorkshopPage
} from './types';

export const getAppState = () => invoke<AppState>('get_app_state');
export const saveConfig = (config: AppConfig) => invoke<null>('save_config', { config });
export const detectSteam = () => invoke<AppState>('detect_steam');

export const fetchServers = (opts: ServerQueryOpts) => invoke<ServerPage>('fetch_servers', { opts });
export const fetchServer = (id: string) => invoke<ServerPage>('fetch_server', { id });
export const a2sPing = (targets: A2sTarget[]) => invoke<A2sResult[]>('a2s_ping', { targets });
export const loadServerCache = () => invoke<ServerCache | null>('load_server_cache');
export const saveServerCache = (servers: ServerInfo[]) => invoke<null>('save_server_cache', { servers });
export const notifyDesktop = (title: string, body: string) => invoke<NotifyResult>('notify_desktop', { title, body });
export const pingHosts = (targets: PingTarget[]) => invoke<PingResult[]>('ping_hosts', { targets });

export const scanLocalMods = () => invoke<LocalMod[]>('scan_local_mods');
export const verifyMod = (guid: string) => invoke<VerifyResult>('verify_mod', { guid });
export const cancelVerify = (guid: string) => invoke<boolean>('cancel_verify', { guid });
export const setModUserState = (guid: string, enabled: boolean | null, favorite: boolean | null) =>
  invoke<null>('set_mod_user_state', { guid, enabled, favorite });
export const repairMod = (guid: string) => invoke<VerifyResult>('repair_mod', { guid });
export const migrateLibrary = (newDir: string) => invoke<null>('migrate_library', { newDir });
export const planLibraryMove = (newDir: string) => invoke<MovePlanInfo>('plan_library_move', { newDir });
export const removeCutOffCopies = () => invoke<CutOffRemoval>('remove_cut_off_copies');
export const librarySpace = () => invoke<LibrarySpace>('library_space');
export const startEmptyLibrary = (newDir: string) => invoke<null>('start_empty_library', { newDir });
export const suggestLibraryDir = () => invoke<string | null>('suggest_library_dir');
export const listQuarantined = () => invoke<QuarantinedFolder[]>('list_quarantined');
export const deleteQuarantined = (paths: string[]) =>
  invoke<{ deleted: number; freedBytes: number }>('delete_quarantined', { paths });
export const workshopSearch = (query: string, page: number) =>
  invoke<WorkshopPage>('workshop_search', { query, page });
export const workshopGet = (guid: string) => invoke<WorkshopAssetDetail>('workshop_get', { guid });

export const getProfiles = () => invoke<Profile[]>('get_profiles');
export const saveProfile = (profile: Profile) => invoke<Profile[]>('save_profile', { profile });
export const deleteProfile = (id: string) => invoke<Profile[]>('delete_profile', { id });
export const activateProfile = (id: string) => invoke<ActivationReport>('activate_profile', { id });

export const exportPreset = (profileId: string) => invoke<string>('export_preset', { profileId });
export const importPreset = (code: string) => invoke<PresetPreview>('import_preset', { code });
export const applyPreset = (code: string, name: string, keepParams: boolean) =>
  invoke<Profile[]>('apply_preset', { code, name, keepParams });

/** `lookUpSizes` false: only the sizes already known, with no workshop request (a quick answer). */
export const preflight = (serverMods: ServerMod[], profileId: string | null, lookUpSizes = true) =>
  invoke<PreflightReport>('preflight', { serverMods, profileId, lookUpSizes });
export const launchGame = (req: LaunchRequest) => invoke<LaunchResult>('launch_game', { req });

// Steam's library: `id` is a profile's, or '' for the launcher's own entry.
export const steamShortcuts = () => invoke<SteamShortcuts>('steam_shortcuts');
export const addToSteam = (id: string) => invoke<SteamShortcutChange>('add_to_steam', { id });
export const removeFromSteam = (id: string) => invoke<SteamShortcutChange>('remove_from_steam', { id });
export const restartSteamAndAdd = (id: string) => invoke<SteamShortcutChange>('restart_steam_and_add', { id });

export const getLogSessions = () => invoke<LogSession[]>('get_log_sessions');
export const getCrashSummary = (dirName: string) => invoke<CrashSummary>('get_crash_summary', { dirName });
export const getLastGood = (dirName: string) => invoke<LastGood | null>('get_last_good', { dirName });
export const revertToLastGood = (dirName: string) => invoke<RevertReport>('revert_to_last_good', { dirName });
export const undoRevert = () => invoke<UndoReport>('undo_revert');
export const getLastLaunch = () => invoke<LastLaunch | null>('get_last_launch');
export const gameStatus = () => invoke<'running' | 'notRunning'>('game_status');
export const exportDiagBundle = () => invoke<string>('export_diag_bundle');

export const registerProtocol = () => invoke<boolean>('register_protocol');
export const unregisterProtocol = () => invoke<boolean>('unregister_protocol');

/** Where the portable bundle runs from (null for an installed copy) and whether it is in the applications menu. */
export interface PortableStatus {
  bundle: string | null;
  menuEntry: boolean;
}
export const portableStatus = () => invoke<PortableStatus>('portable_status');
export const setPortableMenuEntry = (installed: boolean) => invoke<PortableStatus>('set_portable_menu_entry', { installed });

/** A place the folder browser starts from, with the free space of the file system that holds it. */
export interface FolderPlace {
  kind: 'home' | 'steamLibrary' | 'removable';
  name: string;
  path: string;
  freeBytes: number | null;
}
export interface FolderEntry {
  name: string;
  path: string;
  freeBytes: number | null;
  hidden: boolean;
}
/** One folder's subfolders (links are never listed); `parent` is null at the root. */
export interface FolderListing {
  path: string;
  parent: string | null;
  freeBytes: number | null;
  folders: FolderEntry[];
}
export const folderPlaces = () => invoke<FolderPlace[]>('folder_places');
export const listFolders = (path: string) => invoke<FolderListing>('list_folders', { path });

/** Steam's on-screen keyboard over a rectangle in screen pixels; `open: false` closes it. */
export interface KeyboardRequest {
  open: boolean;
  x?: number;
  y?: number;
  width?: number;
  height?: number;
}
export const steamKeyboard = (req: KeyboardRequest) =>
  invoke<null>('steam_keyboard', { open: req.open, x: req.x, y: req.y, width: req.width, height: req.height });
