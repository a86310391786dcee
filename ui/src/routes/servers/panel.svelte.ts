// The detail panel's working state: the selected server's own ping and pre-flight report. Each
// check carries the number of the selection it was made for; an answer that arrives after the
// selection moved on is dropped, so the panel never shows another server's figures. The
// pre-flight is asked twice at once: a quick answer with only the sizes known already, shown
// while the full one still asks the workshop (which may be slow or hang until its time-out).

import { errorMessage } from '$lib/bridge/client';
import type { PingResult, PingTarget, PreflightReport, ServerInfo, ServerMod } from '$lib/bridge/types';
import type { Ping } from './servers';

export interface PanelDeps {
  pingHosts: (targets: PingTarget[]) => Promise<PingResult[]>;
  preflight: (serverMods: ServerMod[], profileId: string | null, lookUpSizes?: boolean) => Promise<PreflightReport>;
  toast: (kind: 'error', title: string, body: string) => unknown;
}

export class PanelChecks {
  ping = $state<Ping | null>(null);
  pinging = $state(false);
  report = $state.raw<PreflightReport | null>(null);
  checking = $state(false);
  /** A report is shown while the workshop is still asked for its sizes. */
  sizing = $state(false);
  /** Why the last pre-flight failed; the panel says so in place of the report. */
  failure = $state<string | null>(null);

  #deps: PanelDeps;
  #round = 0;

  constructor(deps: PanelDeps) {
    this.#deps = deps;
  }

  /** Forgets the last figures and runs the ping and the pre-flight for `server`. */
  run(server: ServerInfo, profileId: string | null): void {
    const round = ++this.#round;
    const current = () => round === this.#round;
    this.ping = null;
    this.report = null;
    this.failure = null;
    this.pinging = true;
    this.checking = true;
    this.sizing = false;
    let full = false;

    this.#deps
      .pingHosts([{ id: server.id, ip: server.ip }])
      .then(
        (results) => current() && (this.ping = results[0]?.ms ?? 'lost'),
        () => current() && (this.ping = 'lost')
      )
      .finally(() => current() && (this.pinging = false));

    const mods = server.mods.map((m) => ({ modId: m.modId, name: m.name, version: m.version }));
    this.#deps.preflight(mods, profileId, false).then(
      (report) => {
        if (!current() || full) return;
        this.report = report;
        this.checking = false;
        this.sizing = true;
      },
      () => undefined // the full answer speaks for both
    );
    this.#deps
      .preflight(mods.map((m) => ({ ...m })), profileId)
      .then(
        (report) => current() && (this.report = report),
        (error) => {
          if (!current()) return;
          this.report = null; // the quick answer is not the check that was asked for
          this.failure = errorMessage(error);
          this.#deps.toast('error', 'Pre-flight failed', this.failure);
        }
      )
      .finally(() => {
        full = true;
        if (current()) this.checking = this.sizing = false;
      });
  }

  /** Nothing selected any more: late answers are dropped. */
  clear(): void {
    this.#round++;
    this.ping = null;
    this.report = null;
    this.failure = null;
    this.pinging = this.checking = this.sizing = false;
  }
}
