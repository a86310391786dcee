// The Home screen's rules: the lead line, the last session's line and pre-flight line, the
// watched servers' figures and which Traffic cards show.

import type { LastSession, LocalMod, PreflightReport, ServerInfo } from '$lib/bridge/types';
import { formatRelativeTime } from '$lib/format';
import { needsRepair } from '$lib/integrity';
import { shownFigures, type Live } from '$lib/live';

/** The mod whose update the "Mod update" card follows. */
export const FOLLOWED_MOD = '59674C2ACC3D6DBC';

export type HomePing = number | 'lost';

export function leadLine(session: LastSession | null, now: number = Date.now()): string {
  if (!session) return 'No contact logged yet. The receiver is listening.';
  return `Last contact ${formatRelativeTime(session.at, now)} — ${session.serverName ?? session.connect}. The frequency is still open.`;
}

/** "ip:port · scenario · N mods · profile P" with the parts that are known. */
export function sessionLine(s: LastSession): string {
  let line = s.connect;
  if (s.scenario) line += ` · ${s.scenario}`;
  line += ` · ${s.modCount} mods`;
  if (s.profileName) line += ` · profile ${s.profileName}`;
  return line;
}

export function homePreflightLine(report: PreflightReport): string {
  // The profile cannot be laid out: no count of mods makes that launch go.
  if (report.libraryMissing) return 'Pre-flight: no mod library chosen — the profile cannot be set up';
  const n = report.items.length;
  if (n === 0) return 'Pre-flight: vanilla — nothing to fetch';
  if (report.okCount === n) return `Pre-flight: all ${n} mods current — nothing to fetch`;
  // A mod that failed its check is not fetched in the lobby: the game has it already.
  const failed = report.items.filter((i) => i.status === 'failedCheck').length;
  const lobby = n - report.okCount - failed;
  const parts = [failed > 0 ? `${failed} installed, failed its check` : '', lobby > 0 ? `${lobby} resolved in lobby` : ''].filter(Boolean);
  return `Pre-flight: ${report.okCount}/${n} current — ${parts.join(', ')}`;
}

/**
 * The figures of one watched server: its players (its own answer when it gave one) and ping,
 * "not on the relay" when the relay no longer knows it, or "no signal".
 */
export function watchFigures(s: ServerInfo, ping: HomePing, live?: Live): { text: string; tone: 'busy' | 'quiet' | 'down' } {
  if (s.status === 'gone') return { text: 'not on the relay', tone: 'down' };
  if (s.status !== 'online') return { text: 'no signal', tone: 'down' };
  const f = shownFigures(s, live);
  const text = `${f.players} / ${f.maxPlayers}${ping === 'lost' ? '' : ` · ${ping}ms`}`;
  return { text, tone: f.players > 0 ? 'busy' : 'quiet' };
}

export type TrafficCard =
  | { kind: 'modUpdate'; name: string; latest: string; current: string; cached: string }
  | { kind: 'integrity'; count: number }
  | { kind: 'preset' }
  | { kind: 'versionCache'; count: number };

/** The Traffic cards in their order, each only under its condition. */
export function trafficCards(mods: readonly LocalMod[]): TrafficCard[] {
  const cards: TrafficCard[] = [];
  const followed = mods.find((m) => m.guid.toUpperCase() === FOLLOWED_MOD);
  const update = followed && followed.versionsCached.length > 1 ? followed : null;
  if (update) {
    cards.push({
      kind: 'modUpdate',
      name: update.name,
      latest: update.versionsCached[update.versionsCached.length - 1],
      current: update.version,
      cached: update.versionsCached.join(', ').toUpperCase()
    });
  }
  const corrupted = mods.filter(needsRepair).length;
  if (corrupted > 0) cards.push({ kind: 'integrity', count: corrupted });
  cards.push({ kind: 'preset' });
  const multi = mods.filter((m) => m.versionsCached.length > 1).length;
  if (multi > 0 && !(update && corrupted > 0)) cards.push({ kind: 'versionCache', count: multi });
  return cards;
}

export const plural = (n: number) => (n === 1 ? '' : 's');
