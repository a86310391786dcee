// Watching the game after a launch: the rules, free of timers and the bridge, so they can be
// checked against tables of polls. The store in watch.svelte.ts drives them.

/** How often the game's status is asked for while a launch is watched. */
export const POLL_MS = 2000;
/** A game not seen running this long after its launch did not start. */
export const START_LIMIT_MS = 3 * 60_000;

export interface Watch {
  launchedAt: number;
  /** When the game was first seen running; null until then. */
  runningSince: number | null;
}

export type Step = { kind: 'wait' } | { kind: 'ended'; ranMs: number } | { kind: 'didNotStart' };

/** One poll's answer applied to the watch: the watch goes on, the game ended, or it never came. */
export function step(watch: Watch, now: number, status: 'running' | 'notRunning'): { watch: Watch; step: Step } {
  if (status === 'running') {
    return { watch: watch.runningSince === null ? { ...watch, runningSince: now } : watch, step: { kind: 'wait' } };
  }
  if (watch.runningSince !== null) return { watch, step: { kind: 'ended', ranMs: Math.max(0, now - watch.runningSince) } };
  if (now - watch.launchedAt >= START_LIMIT_MS) return { watch, step: { kind: 'didNotStart' } };
  return { watch, step: { kind: 'wait' } };
}

/** "45 s", "12 min", "1 h 05 min". */
export function formatDuration(ms: number): string {
  const seconds = Math.max(0, Math.round(ms / 1000));
  if (seconds < 60) return `${seconds} s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes} min`;
  return `${Math.floor(minutes / 60)} h ${String(minutes % 60).padStart(2, '0')} min`;
}

export type Outcome = 'clean' | 'crash' | 'unknown';

/** The card's word on how the session ended. */
export function outcomeText(outcome: Outcome): string {
  if (outcome === 'clean') return 'Clean exit';
  if (outcome === 'crash') return 'Crashed';
  return 'No game log found for this session';
}
