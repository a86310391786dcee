// The records that cross the command bridge, as the native side writes them (camelCase JSON,
// absent optional values as null).

export interface LaunchOptionsCfg {
  noSplash: boolean;
  closeOnLaunch: boolean;
  extraParams: string;
}

export type ControllerLayoutSetting = 'automatic' | 'on' | 'off';

export interface AppConfig {
  gamePath: string | null;
  steamExe: string | null;
  libraryDir: string | null;
  activeProfileId: string | null;
  launch: LaunchOptionsCfg;
  favorites: string[];
  serverProfilePins: Record<string, string>;
  protocolRegistered: boolean;
  crashReportsOptIn: boolean;
  lampMode: boolean;
  /** "Controller layout": "automatic" is on in the Steam Deck's Game Mode only. */
  controllerLayout: ControllerLayoutSetting;
  battlemetricsToken: string | null;
}

export interface SteamInfo {
  steamExe: string;
  gamePath: string | null;
  gameBuild: string | null;
  personaName: string | null;
  defaultAddonsDir: string | null;
}

export interface AppState {
  config: AppConfig;
  steam: SteamInfo | null;
  firstRun: boolean;
  version: string;
  /** Whether the game folder holds its "BattlEye" folder; null when no game folder is known. */
  battlEyePresent: boolean | null;
}

export interface ServerQueryOpts {
  search?: string | null;
  nextKey?: string | null;
  pageSize?: number;
}

export interface ServerMod {
  modId: string;
  name: string;
  version: string;
}

export interface ServerInfo {
  id: string;
  name: string;
  ip: string;
  port: number;
  portQuery: number | null;
  players: number;
  maxPlayers: number;
  rank: number | null;
  country: string | null;
  status: string;
  version: string | null;
  password: boolean;
  official: boolean;
  battlEye: boolean;
  platforms: string[];
  scenarioName: string | null;
  mods: ServerMod[];
}

export interface ServerPage {
  servers: ServerInfo[];
  nextKey: string | null;
  totalEstimate: number | null;
}

export interface PingTarget {
  id: string;
  ip: string;
}

export interface PingResult {
  id: string;
  ms: number | null;
}

export interface LocalModFile {
  name: string;
  size: number;
  isDownloaded: boolean;
  isCorrupted: boolean;
}

export interface LocalMod {
  guid: string;
  name: string;
  summary: string | null;
  version: string;
  versionsCached: string[];
  sizeBytes: number;
  dependencies: string[];
  files: LocalModFile[];
  dirPath: string;
  enabled: boolean | null;
  favorite: boolean | null;
  corrupted: boolean;
  source: 'game' | 'library';
  /** Descriptive files the scan left unread, and why ("addon.gproj is larger than 1 MiB; not read"). */
  warnings?: string[];
  /** The last verification of this folder, while its files are as they were then. */
  lastCheck: ModCheck | null;
}

/** A kept verification: when, and what it found. */
export interface ModCheck {
  at: string;
  ok: boolean;
  checkedFiles: number;
  badFiles: string[];
}

/** A folder a repair set aside (`list_quarantined`). */
export interface QuarantinedFolder {
  name: string;
  path: string;
  source: 'game' | 'library';
  guid: string | null;
  sizeBytes: number;
}

export interface VerifyResult {
  guid: string;
  ok: boolean;
  checkedFiles: number;
  badFiles: string[];
  detail: string | null;
}

export interface WorkshopAsset {
  id: string;
  name: string;
  summary: string | null;
  author: string | null;
  currentVersion: string | null;
  sizeBytes: number | null;
  averageRating: number | null;
  ratingCount: number | null;
  subscriberCount: number | null;
  tags: string[];
  thumbnailUrl: string | null;
}

export interface WorkshopVersion {
  version: string;
  gameVersion: string | null;
  sizeBytes: number | null;
  createdAt: string | null;
}

export interface WorkshopRef {
  id: string;
  name: string;
}

export interface WorkshopAssetDetail extends WorkshopAsset {
  description: string | null;
  versions: WorkshopVersion[];
  dependencies: WorkshopRef[];
  scenarios: WorkshopRef[];
  createdAt: string | null;
  updatedAt: string | null;
}

export interface WorkshopPage {
  assets: WorkshopAsset[];
  total: number;
  page: number;
}

export interface ProfileMod {
  guid: string;
  name: string;
  version: string | null;
}

export interface Profile {
  id: string;
  name: string;
  description: string;
  mods: ProfileMod[];
  extraParams: string;
  createdAt: string;
  updatedAt: string;
}

export interface ActivationReport {
  profileId: string;
  linked: number;
  copied: number;
  missing: ProfileMod[];
  warnings: string[];
}

export interface PresetPreview {
  name: string;
  description: string;
  mods: ProfileMod[];
  extraParams: string;
  present: ProfileMod[];
  needsDownload: ProfileMod[];
  estDownloadBytes: number | null;
}

export type PreflightStatus = 'current' | 'needsUpdate' | 'cachedOtherVersion' | 'missing' | 'failedCheck';

export interface PreflightItem {
  mod: ServerMod;
  status: PreflightStatus;
  localVersion: string | null;
  sizeBytes: number | null;
}

export interface PreflightReport {
  items: PreflightItem[];
  okCount: number;
  downloadBytes: number;
  profileId: string | null;
  /** A profile was named but no mod library is set: its launch would be refused. */
  libraryMissing?: boolean;
}

export interface LaunchRequest {
  connect?: string | null;
  profileId?: string | null;
  serverMods?: ServerMod[];
}

export interface LaunchResult {
  ok: boolean;
  command: string;
  error: string | null;
  /** Set when the game started but its launch journal could not be written. */
  journalError?: string;
}

/** One difference between the last good launch and the crashed one. */
export interface ModChange {
  guid: string;
  name: string;
  kind: 'changed' | 'added' | 'removed';
  from: string | null;
  to: string | null;
  /** "{name} {old} → {new}", "{name} added", "{name} removed". */
  line: string;
}

/** What get_last_good answers for a crashed session that has a last good launch. */
export interface LastGood {
  dirName: string;
  profileId: string;
  profileName: string | null;
  crashedAt: string;
  goodAt: string;
  changes: ModChange[];
  /** The revert that can still be undone (until the next launch), whichever it was. */
  undo: { profileId: string; goodAt: string } | null;
}

export interface RevertReport {
  profileId: string;
  reverted: string[];
  notCached: string[];
  activation: ActivationReport;
}

export interface UndoReport {
  profileId: string;
  restored: number;
  activation: ActivationReport;
}

/** The newest launch in the journal with its outcome from the game's logs. */
export interface LastLaunch {
  at: string;
  connect: string | null;
  profileId: string | null;
  outcome: 'clean' | 'crash' | 'unknown';
  dirName: string | null;
}

/** The "verify-progress" event. */
export interface VerifyProgress {
  guid: string;
  filesDone: number;
  filesTotal: number;
  bytesDone: number;
  bytesTotal: number;
}

/** The "game-launched" event. */
export interface GameLaunched {
  at: string;
  connect: string | null;
  profileId: string | null;
}

export interface LogSession {
  dirName: string;
  startedAt: string;
  hasCrash: boolean;
  sizeBytes: number;
}

export interface CrashSummary {
  dirName: string;
  crashLine: string | null;
  errorLines: string[];
  context: string | null;
  consoleTail: string[];
}

/** Payload of the "deep-link" event. */
export interface DeepLinkPayload {
  url: string;
}

/** Payload of the "directory-wait" event: a directory request waits this long for its turn. */
export interface DirectoryWait {
  waitMs: number;
}

/** Payload of the "migrate-progress" event. */
export interface MigrateProgress {
  stage: 'scanning' | 'copying' | 'done' | 'error' | string;
  current: number;
  total: number;
  currentFile?: string | null;
  error?: string | null;
}

/** What a library move would take (`plan_library_move`). */
export interface MovePlanInfo {
  /** An existing library is moved whole (addons, cached versions, profiles), not the game's addons. */
  wholeLibrary: boolean;
  /** The folder the move copies from, as the system shows it. */
  source: string;
  files: number;
  neededBytes: number;
  /** Free space on the target's drive; null when the system cannot tell. */
  freeBytes: number | null;
  /** Copies a cut-off move left in another folder, which `remove_cut_off_copies` takes away. */
  cutOffMove: { folder: string; files: number } | null;
}

/** What `remove_cut_off_copies` took away. */
export interface CutOffRemoval {
  folder: string;
  removed: number;
}

/** The last launched session, kept in local storage by the screens that launch the game. */
export interface LastSession {
  serverId: string | null;
  serverName: string | null;
  connect: string;
  scenario: string | null;
  modCount: number;
  profileId: string | null;
  profileName: string | null;
  at: string;
}

/** `library_space`: the disk beside the library and what only the version cache holds. */
export interface LibrarySpace {
  /** The library folder, else the game's addons folder; null when neither is known. */
  path: string | null;
  freeBytes: number | null;
  totalBytes: number | null;
  /** Bytes of cached versions that no installed addon shares. */
  cacheBytes: number;
}

export interface A2sTarget {
  host: string;
  port: number;
}

export interface A2sResult {
  host: string;
  port: number;
  ok: boolean;
  pingMs: number | null;
  name: string | null;
  players: number | null;
  maxPlayers: number | null;
  scenario: string | null;
  version: string | null;
  error: string | null;
}

export interface ServerCache {
  /** Milliseconds since 1970 when the list was saved. */
  savedAt: number;
  servers: ServerInfo[];
}

export interface NotifyResult {
  shown: boolean;
  reason: string | null;
}

/** What Steam's library holds of the launcher's entries (`steam_shortcuts`). */
export interface SteamShortcuts {
  accounts: number;
  steamRunning: boolean;
  launcher: boolean;
  profileIds: string[];
  unreadable: string[];
}

/** One change of the library's entries (`add_to_steam`, `remove_from_steam`, `restart_steam_and_add`). */
export interface SteamShortcutChange {
  accounts: number;
  appid: number;
  warnings: string[];
}
