// The Profiles screen's rules: a card's meta line, the editor's working copy and how it becomes a
// saved profile, the activation notices and the import preview's lines.

import { formatBytes } from '$lib/format';
import type { ActivationReport, AppConfig, LocalMod, PresetPreview, Profile, ProfileMod } from '$lib/bridge/types';
import type { ToastKind } from '$lib/stores/app.svelte';

export function pinCount(profile: Profile, config: AppConfig | null): number {
  if (!config) return 0;
  return Object.values(config.serverProfilePins ?? {}).filter((id) => id === profile.id).length;
}

/** Bytes of the profile's installed mods; mods that are not installed add nothing. */
export function profileSize(profile: Profile, localMods: LocalMod[]): number {
  const wanted = new Set(profile.mods.map((m) => m.guid));
  return localMods.reduce((sum, m) => (wanted.has(m.guid) ? sum + m.sizeBytes : sum), 0);
}

export function metaLine(profile: Profile, localMods: LocalMod[], pins: number): string {
  if (profile.mods.length === 0) return '0 mods · official servers, PS5-compatible lobbies';
  let line = `${profile.mods.length} mods · ${formatBytes(profileSize(profile, localMods))}`;
  if (pins > 0) line += ` · pinned to ${pins} server${pins === 1 ? '' : 's'}`;
  return line;
}

/** The profile being edited or created; a copy, so that cancelling leaves the profile as it was. */
export interface WorkingCopy {
  id: string;
  name: string;
  description: string;
  extraParams: string;
  mods: ProfileMod[];
  isNew: boolean;
}

const copyMods = (mods: ProfileMod[]) => mods.map((m) => ({ guid: m.guid, name: m.name, version: m.version }));

export function newCopy(): WorkingCopy {
  return { id: '', name: '', description: '', extraParams: '', mods: [], isNew: true };
}

export function editCopy(p: Profile): WorkingCopy {
  return { id: p.id, name: p.name, description: p.description, extraParams: p.extraParams, mods: copyMods(p.mods), isNew: false };
}

export function duplicateCopy(p: Profile): WorkingCopy {
  return { id: '', name: `${p.name} COPY`, description: p.description, extraParams: p.extraParams, mods: copyMods(p.mods), isNew: true };
}

export function editorTitle(w: WorkingCopy): string {
  return w.isNew ? 'New profile' : `Edit — ${w.name || 'profile'}`;
}

export const canSave = (w: WorkingCopy | null, saving: boolean) => !!w && !saving && w.name.trim() !== '';

/** Ticks or unticks a local mod: ticking appends it unpinned, unticking drops every entry of it. */
export function toggleMod(mods: ProfileMod[], mod: LocalMod): ProfileMod[] {
  if (mods.some((m) => m.guid === mod.guid)) return mods.filter((m) => m.guid !== mod.guid);
  return [...mods, { guid: mod.guid, name: mod.name, version: null }];
}

/** Pins the mod to `version`, or follows the installed one for null. */
export function pinVersion(mods: ProfileMod[], guid: string, version: string | null): ProfileMod[] {
  return mods.map((m) => (m.guid === guid ? { ...m, version } : m));
}

const ID_CHARS = '0123456789abcdefghijklmnopqrstuvwxyz';

/** "prof-" and seven random base-36 characters. */
export function newProfileId(random: () => number = Math.random): string {
  let id = 'prof-';
  for (let i = 0; i < 7; i++) id += ID_CHARS[Math.floor(random() * ID_CHARS.length) % ID_CHARS.length];
  return id;
}

/** The profile to save from a working copy: name trimmed and in capitals, the rest trimmed. */
export function buildProfile(w: WorkingCopy, profiles: Profile[], nowIso: string, makeId: () => string = newProfileId): Profile {
  const id = w.id || makeId();
  const stored = profiles.find((p) => p.id === id);
  return {
    id,
    name: w.name.trim().toUpperCase(),
    description: w.description.trim(),
    mods: copyMods(w.mods),
    extraParams: w.extraParams.trim(),
    createdAt: stored ? stored.createdAt : nowIso,
    updatedAt: nowIso
  };
}

export interface ToastText {
  kind: ToastKind;
  title: string;
  body: string | null;
}

export function activationToasts(name: string, r: ActivationReport): ToastText[] {
  let body = `${r.linked} linked, ${r.copied} copied.`;
  if (r.missing.length > 0) body += ` ${r.missing.length} missing — fetched in lobby: ${r.missing.map((m) => m.name).join(', ')}`;
  const out: ToastText[] = [{ kind: 'ok', title: `${name} active`, body }];
  if (r.warnings.length > 0) out.push({ kind: 'info', title: 'Activation notes', body: r.warnings.join(' ') });
  return out;
}

/** The preview's count line; a code's launch parameters have a section of their own. */
export function previewModsLine(p: PresetPreview): string {
  return `${p.mods.length} MODS`;
}

/** The name `apply_preset` gets: the trimmed field, or the code's own name when that is blank. */
export function applyName(field: string, preview: PresetPreview | null): string {
  return field.trim() || preview?.name || '';
}

const sameName = (a: string, b: string) => a.trim().toUpperCase() === b.trim().toUpperCase();

/** Whether another profile (not `exceptId`) already has this name, in any letter case. */
export function nameTaken(name: string, profiles: readonly Profile[], exceptId = ''): boolean {
  return profiles.some((p) => p.id !== exceptId && sameName(p.name, name));
}

/** The name, or when it is taken "{name} (2)", "(3)"… whichever is free first, in capitals. */
export function freeName(name: string, profiles: readonly Profile[]): string {
  const base = name.trim().toUpperCase();
  if (!nameTaken(base, profiles)) return base;
  for (let n = 2; ; n++) if (!nameTaken(`${base} (${n})`, profiles)) return `${base} (${n})`;
}

const upper = (guid: string) => guid.toUpperCase();

/**
 * The mods a loadout needs: its own and, through the `meta` of those installed, what they depend
 * on (all the way down), each GUID once in upper case, in the order met.
 */
function neededGuids(mods: readonly ProfileMod[], byGuid: ReadonlyMap<string, LocalMod>): string[] {
  const seen = new Set<string>();
  const queue = mods.map((m) => upper(m.guid));
  while (queue.length > 0) {
    const guid = queue.shift()!;
    if (seen.has(guid)) continue;
    seen.add(guid);
    for (const dep of byGuid.get(guid)?.dependencies ?? []) queue.push(upper(dep));
  }
  return [...seen];
}

const installed = (localMods: readonly LocalMod[]) => new Map(localMods.map((m) => [upper(m.guid), m]));

/** How many of the loadout's mods, or of the mods they depend on, are not installed. */
export function missingCount(profile: Pick<Profile, 'mods'>, localMods: readonly LocalMod[]): number {
  const byGuid = installed(localMods);
  return neededGuids(profile.mods, byGuid).filter((g) => !byGuid.has(g)).length;
}

export const missingLine = (n: number) => `${n} mod${n === 1 ? '' : 's'} missing`;

/** One dependency that a loadout's mod has and the loadout lacks. */
export interface Lack {
  /** The name of the mod that needs it. */
  mod: string;
  guid: string;
  /** Its name when it is installed; else its GUID. */
  dependency: string;
}

/**
 * The dependencies of the loadout's installed mods (all the way down) that the loadout does not
 * hold, each once, with the first mod that needs it.
 */
export function lackingDependencies(mods: readonly ProfileMod[], localMods: readonly LocalMod[]): Lack[] {
  const byGuid = installed(localMods);
  const held = new Set(mods.map((m) => upper(m.guid)));
  const out: Lack[] = [];
  const seen = new Set<string>();
  const visit = (guid: string, needer: string) => {
    for (const dep of byGuid.get(guid)?.dependencies ?? []) {
      const d = upper(dep);
      if (seen.has(d)) continue;
      seen.add(d);
      if (!held.has(d)) out.push({ mod: needer, guid: d, dependency: byGuid.get(d)?.name ?? d });
      visit(d, byGuid.get(d)?.name ?? d);
    }
  };
  for (const m of mods) {
    seen.add(upper(m.guid));
  }
  for (const m of mods) visit(upper(m.guid), byGuid.get(upper(m.guid))?.name ?? m.name);
  return out;
}

/** The loadout with the lacking dependencies added (unpinned), named as installed. */
export function withDependencies(mods: readonly ProfileMod[], lacks: readonly Lack[], localMods: readonly LocalMod[]): ProfileMod[] {
  const byGuid = installed(localMods);
  return [...copyMods([...mods]), ...lacks.map((l) => ({ guid: byGuid.get(l.guid)?.guid ?? l.guid, name: l.dependency, version: null }))];
}

/** Whether the picker row of `mod` matches the editor's filter text (name or GUID). */
export function pickerMatches(mod: Pick<LocalMod, 'name' | 'guid'>, filter: string): boolean {
  const f = filter.trim().toLowerCase();
  return f === '' || mod.name.toLowerCase().includes(f) || mod.guid.toLowerCase().includes(f);
}
