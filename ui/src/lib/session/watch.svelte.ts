// `sessionWatch`: after each launch (the native "game-launched" event, whichever screen
// launched), hides the window when "Close launcher when the game starts" is on, asks
// game_status every few seconds, and when the game has run and ended (or never started within
// three minutes) keeps the "Last session" summary for Home, bringing a hidden window back there.

import { goto } from '$app/navigation';
import { errorMessage, windowControl } from '$lib/bridge/client';
import * as bridge from '$lib/bridge/commands';
import { monotonicNow } from '$lib/clock';
import { appStore } from '$lib/stores/app.svelte';
import type { GameLaunched, LastLaunch } from '$lib/bridge/types';
import { POLL_MS, step, type Outcome, type Watch } from './watch';

export type SessionSummary =
  | { kind: 'ended'; connect: string | null; ranMs: number; outcome: Outcome; dirName: string | null }
  | { kind: 'didNotStart'; connect: string | null };

export interface SessionWatchDeps {
  gameStatus: () => Promise<'running' | 'notRunning'>;
  getLastLaunch: () => Promise<LastLaunch | null>;
  windowControl: (action: 'hide' | 'show') => Promise<void>;
  /** Brings Home up (the page's router). */
  goHome: () => unknown;
  toast: (kind: 'error', title: string, body: string | null) => unknown;
  /** A monotonic clock in ms (the page's by default): how long the game ran is a duration. */
  now?: () => number;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export class SessionWatch {
  summary = $state<SessionSummary | null>(null);
  /** Whether a launch is being watched now. */
  watching = $state(false);
  /** Whether the watched game has been seen running and not yet seen gone (the pad is the game's then). */
  running = $state(false);

  #deps: SessionWatchDeps;
  #watch: Watch | null = null;
  #connect: string | null = null;
  #hidden = false;
  #timer: unknown = null;
  #generation = 0;

  constructor(deps: SessionWatchDeps) {
    this.#deps = deps;
  }

  #now() {
    return this.#deps.now?.() ?? monotonicNow();
  }

  /** A launch happened: watch it (a newer launch replaces the one watched). */
  async start(launch: GameLaunched, closeOnLaunch: boolean): Promise<void> {
    this.#stopTimer();
    const generation = ++this.#generation;
    this.#watch = { launchedAt: this.#now(), runningSince: null };
    this.#connect = launch.connect;
    this.watching = true;
    this.running = false;
    if (closeOnLaunch && !this.#hidden) {
      this.#hidden = true;
      await this.#deps.windowControl('hide').catch(() => (this.#hidden = false));
    }
    if (generation === this.#generation) this.#schedule(generation);
  }

  dismiss(): void {
    this.summary = null;
  }

  #schedule(generation: number) {
    const set = this.#deps.setTimer ?? ((run: () => void, ms: number) => setTimeout(run, ms));
    this.#timer = set(() => void this.#poll(generation), POLL_MS);
  }

  #stopTimer() {
    if (this.#timer !== null) (this.#deps.clearTimer ?? ((h: unknown) => clearTimeout(h as number)))(this.#timer);
    this.#timer = null;
  }

  async #poll(generation: number) {
    if (generation !== this.#generation || !this.#watch) return;
    let status: 'running' | 'notRunning';
    try {
      status = await this.#deps.gameStatus();
    } catch {
      status = 'notRunning'; // never fails natively; a lost answer counts as "not seen"
    }
    if (generation !== this.#generation) return;
    const r = step(this.#watch, this.#now(), status);
    this.#watch = r.watch;
    this.running = r.watch.runningSince !== null && r.step.kind === 'wait';
    if (r.step.kind === 'wait') return this.#schedule(generation);

    this.watching = false;
    this.#watch = null;
    if (r.step.kind === 'didNotStart') {
      this.summary = { kind: 'didNotStart', connect: this.#connect };
    } else {
      let last: LastLaunch | null = null;
      try {
        last = await this.#deps.getLastLaunch();
      } catch (e) {
        this.#deps.toast('error', 'Session outcome unknown', errorMessage(e));
      }
      this.summary = {
        kind: 'ended',
        connect: this.#connect,
        ranMs: r.step.ranMs,
        outcome: last?.outcome ?? 'unknown',
        dirName: last?.dirName ?? null
      };
    }
    // The window comes back on Home; one that stayed open is not taken off the player's screen.
    if (this.#hidden) {
      this.#hidden = false;
      await this.#deps.goHome();
      await this.#deps.windowControl('show').catch(() => undefined);
    }
  }
}

export const sessionWatch = new SessionWatch({
  gameStatus: bridge.gameStatus,
  getLastLaunch: bridge.getLastLaunch,
  windowControl: (action) => windowControl(action),
  goHome: () => goto('/'),
  toast: (kind, title, body) => appStore.toast(kind, title, body)
});
