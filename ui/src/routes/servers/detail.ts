// The detail panel's rules: pinning a profile to a server, its join link, the pre-flight report as
// lines and a bar, and the direct-connect address. Which profile a launch uses is `launchProfile`'s.

import type { AppConfig, PreflightReport, ServerInfo } from '$lib/bridge/types';
import { formatBytes } from '$lib/format';
import { isDirect } from './servers';

/** The change that pins `profileId` to the server, or removes its pin (null: the active profile). */
export function pinChange(serverId: string, profileId: string | null): (config: AppConfig) => void {
  return (config) => {
    const pins = (config.serverProfilePins ??= {});
    if (profileId === null) delete pins[serverId];
    else pins[serverId] = profileId;
  };
}

export const connectTarget = (s: Pick<ServerInfo, 'ip' | 'port'>) => `${s.ip}:${s.port}`;

/** "reforger://join/ip:port", with "?p=" and the profile's name when there is a profile. */
export function joinLinkFor(target: string, profileName: string | null): string {
  const link = `reforger://join/${target}`;
  return profileName === null ? link : `${link}?p=${encodeURIComponent(profileName)}`;
}

export interface PreflightLine {
  text: string;
  /** The right-hand mark: "OK", "RELINK", "~" with a size, "at least" a size, "size unknown" or "sizing…". */
  mark: string;
  tone: 'ok' | 'fetch' | 'relink' | 'bad';
}

const plural = (n: number) => (n === 1 ? '' : 's');

/**
 * What a group of downloads costs. A size the workshop did not give is not a zero: a group with
 * none known says so, and one with some known gives their sum as a floor.
 */
export function sizeMark(items: readonly Pick<PreflightReport['items'][number], 'sizeBytes'>[], sizing = false): string {
  let known = 0;
  let sum = 0;
  for (const i of items) {
    if (i.sizeBytes === null) continue;
    known++;
    sum += i.sizeBytes;
  }
  if (known === items.length) return `~${formatBytes(sum)}`;
  if (sizing) return 'sizing…';
  return known === 0 ? 'size unknown' : `at least ${formatBytes(sum)}`;
}

/** The report as the panel lists it; `sizing` while the workshop is still asked for sizes. */
export function preflightLines(report: PreflightReport, sizing = false): PreflightLine[] {
  // Play of the profile would be refused: the first line says so, and no line says "OK" alone.
  const lines: PreflightLine[] = report.libraryMissing
    ? [{ text: 'No mod library chosen — the profile cannot be set up (Settings → Library)', mark: 'NO LIBRARY', tone: 'bad' }]
    : [];
  if (report.items.length === 0) {
    if (!report.libraryMissing) lines.push({ text: 'Vanilla — no mods required', mark: 'OK', tone: 'ok' });
    return lines;
  }
  lines.push({ text: `${report.okCount} mod${plural(report.okCount)} current`, mark: report.libraryMissing ? '—' : 'OK', tone: 'ok' });
  const of = (status: string) => report.items.filter((i) => i.status === status);
  const updates = of('needsUpdate');
  if (updates.length > 0) {
    lines.push({
      text: `${updates.length} update${plural(updates.length)} — game fetches in lobby`,
      mark: sizeMark(updates, sizing),
      tone: 'fetch'
    });
  }
  const cached = of('cachedOtherVersion');
  if (cached.length > 0) {
    lines.push({ text: `${cached.length} held in cache, wrong version active`, mark: 'RELINK', tone: 'relink' });
  }
  const failed = of('failedCheck');
  if (failed.length > 0) {
    lines.push({
      text: `${failed.length} installed, failed ${failed.length === 1 ? 'its' : 'their'} check — repair in Mods`,
      mark: 'REPAIR',
      tone: 'bad'
    });
  }
  const missing = of('missing');
  if (missing.length > 0) {
    lines.push({ text: `${missing.length} not in library — fetched on join`, mark: sizeMark(missing, sizing), tone: 'fetch' });
  }
  return lines;
}

/** How full the pre-flight bar is, in whole percent: what is current or only needs relinking. */
export function preflightPercent(report: PreflightReport): number {
  const n = report.items.length;
  if (n === 0) return 100;
  const cached = report.items.filter((i) => i.status === 'cachedOtherVersion').length;
  return Math.round(((report.okCount + cached) / n) * 100);
}

const ADDRESS = /^(\d{1,3}(?:\.\d{1,3}){3}|[a-z0-9.-]+):(\d{2,5})$/i;

/** A direct-connect address read from the dialog, or null when it is not "host:port". */
export function parseAddress(text: string): { host: string; port: number } | null {
  const m = ADDRESS.exec(text.trim());
  if (!m) return null;
  const port = Number(m[2]);
  // Five digits reach past the last port; such an entry could never be joined.
  if (port > 65535) return null;
  return { host: m[1], port };
}

/** The entry a direct connection adds to the top of the list. */
export function directEntry(host: string, port: number): ServerInfo {
  return {
    id: `direct-${host}:${port}`,
    name: `Direct — ${host}:${port}`,
    ip: host,
    port,
    portQuery: port,
    players: 0,
    maxPlayers: 0,
    rank: null,
    country: null,
    status: 'unknown',
    version: null,
    password: false,
    official: false,
    battlEye: false,
    platforms: ['PLATFORM_PC'],
    scenarioName: null,
    mods: []
  };
}

/** Whether "Play" may launch this server; direct entries may, although the relay never saw them. */
export const canLaunch = (s: ServerInfo) => s.status === 'online' || isDirect(s);
