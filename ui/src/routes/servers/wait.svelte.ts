// Waiting for a slot on a full server: the server is asked over A2S every 5 s, and the first
// answer with a free slot launches it as Play would, with a desktop notification. The wait is
// bounded: 30 minutes, a minute without an answer, or the player stopping it. One wait at a
// time; it lives with the page, so closing the window ends it.

import type { A2sResult, A2sTarget, ServerInfo } from '$lib/bridge/types';
import { monotonicNow } from '$lib/clock';
import { queryTarget, type Live } from '$lib/live';

export const WAIT_POLL_MS = 5_000;
export const WAIT_LIMIT_MS = 30 * 60_000;
export const QUIET_AFTER_MS = 60_000;

export interface WaitDeps {
  a2sPing: (targets: A2sTarget[]) => Promise<A2sResult[]>;
  /** Launches exactly as Play does; answers whether Steam started. */
  play: (server: ServerInfo) => Promise<boolean>;
  notify: (title: string, server: ServerInfo) => unknown;
  /** A monotonic clock in ms (the page's by default): the wait's limits are durations. */
  now?: () => number;
}

/** "0:12", "12:05": minutes and seconds since the wait began. */
export function elapsedText(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export class SlotWait {
  /** The server waited for, or null when no wait runs. */
  server = $state.raw<ServerInfo | null>(null);
  players = $state(0);
  maxPlayers = $state(0);
  startedAt = $state(0);
  /** Why the last wait ended on its own ("… went quiet"); null while waiting or after a stop. */
  ended = $state<string | null>(null);
  /** The server the last wait was for, so its panel can say how it ended. */
  endedFor = $state<string | null>(null);

  #deps: WaitDeps;
  #round = 0;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #lastAnswer = 0;

  constructor(deps: WaitDeps) {
    this.#deps = deps;
  }

  #now(): number {
    return this.#deps.now?.() ?? monotonicNow();
  }

  /** The line shown while waiting; `now` is on the same monotonic clock as the wait. */
  text(now: number): string {
    return `Waiting for a slot — ${this.players} / ${this.maxPlayers} · ${elapsedText(now - this.startedAt)}`;
  }

  /**
   * Starts waiting for `server` (replacing nothing: the caller stops a running wait first, and
   * runs the pre-flight, which the panel shows meanwhile).
   */
  start(server: ServerInfo, live?: Live): void {
    if (this.server !== null) return;
    const round = ++this.#round;
    this.server = server;
    this.players = live?.ok ? live.players : server.players;
    this.maxPlayers = live?.ok ? live.maxPlayers : server.maxPlayers;
    this.startedAt = this.#lastAnswer = this.#now();
    this.ended = null;
    void this.#poll(round);
  }

  /** Ends the wait; `reason` is kept to be shown (null when the player stopped it). */
  stop(reason: string | null = null): void {
    this.#round++;
    this.endedFor = this.server?.id ?? this.endedFor;
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
    this.server = null;
    this.ended = reason;
  }

  async #poll(round: number): Promise<void> {
    const server = this.server;
    if (server === null || round !== this.#round) return;
    if (this.#now() - this.startedAt >= WAIT_LIMIT_MS) return this.stop('No slot opened in 30 minutes');
    const target = queryTarget(server);
    let answer: A2sResult | undefined;
    try {
      answer = (await this.#deps.a2sPing([target])).find((r) => r.host === target.host && r.port === target.port);
    } catch {
      // counts as silence
    }
    if (round !== this.#round) return;
    const now = this.#now();
    if (answer?.ok && answer.players !== null && answer.maxPlayers !== null) {
      this.#lastAnswer = now;
      this.players = answer.players;
      this.maxPlayers = answer.maxPlayers;
      if (answer.players < answer.maxPlayers) {
        this.stop();
        this.#deps.notify(`Slot open on ${server.name} — joining`, server);
        await this.#deps.play(server);
        return;
      }
    } else if (now - this.#lastAnswer >= QUIET_AFTER_MS) {
      return this.stop(`${server.name} went quiet`);
    }
    this.#timer = setTimeout(() => void this.#poll(round), WAIT_POLL_MS);
  }
}
