// A player's home as a new user has it: Steam with the game on a second library folder, 40 mods
// in the game's Proton prefix (one the game flags as corrupted, one whose data no longer matches
// its manifest), three profiles, five log sessions (the newest a crash over that mod) and no mod
// library chosen yet. The servers come from the tests' loopback relay (relay.ts), whose "Kitchen
// Only" server needs the damaged mod.
import { createHash } from 'node:crypto';
import { join } from 'node:path';
import type { Devhost } from './devhost.ts';
import { sessionName } from './game-logs.ts';
import { MOD } from './relay.ts';

export const STEAM = '.local/share/Steam';
/** The second Steam library, where the game and its Proton prefix are. */
export const LIB2 = 'Games/SteamLibrary';
export const PREFIX_GAME = `${LIB2}/steamapps/compatdata/1874880/pfx/drive_c/users/steamuser/Documents/My Games/ArmaReforger`;
export const PREFIX_ADDONS = `${PREFIX_GAME}/addons`;
export const PREFIX_LOGS = `${PREFIX_GAME}/logs`;

export interface HomeMod {
  dir: string;
  guid: string;
  name: string;
  corrupted?: boolean;
  /** The data the manifest describes, when it differs from the data on disk. */
  manifestOf?: string;
}

/** The damaged mod: its data no longer matches its manifest (the game does not know). */
export const KITCHEN: HomeMod = { dir: `FieldKitchen_${MOD.current}`, guid: MOD.current, name: 'Field Kitchen', manifestOf: 'stew' };
/** The mod the game itself flags as corrupted. */
export const CRACKED: HomeMod = { dir: `CrackedPak_${MOD.broken}`, guid: MOD.broken, name: 'Cracked Pak', corrupted: true };

export const MODS: HomeMod[] = [
  KITCHEN,
  CRACKED,
  ...Array.from({ length: 38 }, (_, i) => {
    const guid = `C0DE${String(i + 1).padStart(12, '0')}`;
    return { dir: `Mod${i + 1}_${guid}`, guid, name: `Convoy Part ${String(i + 1).padStart(2, '0')}` };
  })
];

const sha512 = (text: string) => createHash('sha512').update(text).digest('hex');

/** One addon's files under `root` (a path relative to the home). */
export function addonAt(root: string, m: HomeMod): Record<string, string> {
  const data = `data of ${m.name}`.padEnd(2048, '.');
  // Same length, other bytes: only the digest tells.
  const described = m.manifestOf === undefined ? data : m.manifestOf.padEnd(data.length, '#');
  const meta = { meta: { id: m.guid, name: m.name, versions: [{ version: '1.0.0', corrupted: m.corrupted ?? false }] } };
  return {
    [`${root}/${m.dir}/meta`]: JSON.stringify(meta),
    [`${root}/${m.dir}/data.pak`]: data,
    [`${root}/${m.dir}/data.pak_manifest.json`]: JSON.stringify({ size: described.length, sha512: sha512(described) })
  };
}

/** The profiles the player made: all three use some of the installed mods. */
export const PROFILES = [
  { id: 'prof-night', name: 'Night Ops', mods: [KITCHEN, MODS[2], MODS[3]] },
  { id: 'prof-convoy', name: 'Convoy', mods: MODS.slice(2, 12) },
  { id: 'prof-light', name: 'Light', mods: [MODS[5]] }
];

function profilesJson(): string {
  const at = '2026-05-30T18:12:04+00:00';
  return JSON.stringify(
    PROFILES.map((p) => ({
      id: p.id, name: p.name, description: '', extraParams: '', createdAt: at, updatedAt: at,
      mods: p.mods.map((m) => ({ guid: m.guid, name: m.name, version: null }))
    }))
  );
}

/** The newest session crashed over the damaged mod; the game's error log names it. */
export const CRASHED = sessionName(2);

function logs(): Record<string, string> {
  const files: Record<string, string> = {};
  [CRASHED, sessionName(6), sessionName(20), sessionName(44), sessionName(70)].forEach((name, i) => {
    files[`${PREFIX_LOGS}/${name}/console.log`] = `session ${i}\nloading addons\n`;
  });
  files[`${PREFIX_LOGS}/${CRASHED}/crash.log`] = 'Access violation at 0x0000DEAD\n';
  files[`${PREFIX_LOGS}/${CRASHED}/error.log`] = `addon ${KITCHEN.guid} failed to load\nfile CORRUPT: data.pak\n`;
  return files;
}

/** The libraries file that names the second library; it needs the home's absolute path. */
export function libraryFolders(home: string): Record<string, string> {
  return {
    [`${STEAM}/steamapps/libraryfolders.vdf`]:
      `"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"${join(home, STEAM)}"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"${join(home, LIB2)}"\n\t}\n}\n`
  };
}

/** The home's files; with `home`, the libraries file too (a devhost writes it after start). */
export function playerHome(home: string | null = null): Record<string, string> {
  const files: Record<string, string> = {
    [`${STEAM}/steam.sh`]: '#!/bin/sh\n',
    [`${LIB2}/steamapps/appmanifest_1874880.acf`]: '"AppState"\n{\n\t"appid"\t\t"1874880"\n\t"buildid"\t\t"18423117"\n}\n',
    [`${LIB2}/steamapps/common/Arma Reforger/ArmaReforgerSteam.exe`]: 'MZ',
    [`${PREFIX_GAME}/profile/.save/app1874880_user1/workshop/.keep`]: '',
    '.config/TWLauncher/profiles.json': profilesJson(),
    ...logs()
  };
  for (const m of MODS) Object.assign(files, addonAt(PREFIX_ADDONS, m));
  if (home) Object.assign(files, libraryFolders(home));
  return files;
}

/** Tells a running devhost's Steam detection about the second library. */
export async function linkSecondLibrary(host: Devhost, write: (rel: string, text: string) => void): Promise<void> {
  for (const [rel, text] of Object.entries(libraryFolders(host.home))) write(rel, text);
  const detected = await host.invoke('detect_steam');
  if (!detected.ok) throw new Error(`detect_steam: ${detected.error}`);
}
