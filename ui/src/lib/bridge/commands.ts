// One thin typed wrapper per native command that the page calls. Each resolves with the
// command's result and rejects with its error string.

import { invoke } from './client';
import type {
  ActivationReport,
  AppConfig,
  AppState,
  CrashSummary,
  LaunchRequest,
  LaunchResult,
  LocalMod,
  LogSession,
  PingResult,
  PingTarget,
  PreflightReport,
  PresetPreview,
  Profile,
  ServerMod,
  ServerPage,
  ServerQueryOpts,
  VerifyResult,
  WorkshopAssetDetail,
  WorkshopPage
} from './types';

export const getAppState = () => invoke<AppState>('get_app_state');
export const saveConfig = (config: AppConfig) => invoke<null>('save_config', { config });
export const detectSteam = () => invoke<AppState>('detect_steam');

export const fetchServers = (opts: ServerQueryOpts) => invoke<ServerPage>('fetch_servers', { opts });
export const pingHosts = (targets: PingTarget[]) => invoke<PingResult[]>('ping_hosts', { targets });

export const scanLocalMods = () => invoke<LocalMod[]>('scan_local_mods');
export const verifyMod = (guid: string) => invoke<VerifyResult>('verify_mod', { guid });
export const setModUserState = (guid: string, enabled: boolean | null, favorite: boolean | null) =>
  invoke<null>('set_mod_user_state', { guid, enabled, favorite });
export const repairMod = (guid: string) => invoke<VerifyResult>('repair_mod', { guid });
export const migrateLibrary = (newDir: string) => invoke<null>('migrate_library', { newDir });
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

export const preflight = (serverMods: ServerMod[], profileId: string | null) =>
  invoke<PreflightReport>('preflight', { serverMods, profileId });
export const launchGame = (req: LaunchRequest) => invoke<LaunchResult>('launch_game', { req });

export const getLogSessions = () => invoke<LogSession[]>('get_log_sessions');
export const getCrashSummary = (dirName: string) => invoke<CrashSummary>('get_crash_summary', { dirName });
export const exportDiagBundle = () => invoke<string>('export_diag_bundle');

export const registerProtocol = () => invoke<boolean>('register_protocol');
export const unregisterProtocol = () => invoke<boolean>('unregister_protocol');
