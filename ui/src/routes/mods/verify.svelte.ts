// The Mods screen's verifications: one mod at a time or "Verify all" (every mod in turn),
// each showing the native "verify-progress" events on its row, and one "Cancel" that stops the
// running check (the files are only read, so a cancelled check changes nothing).

import { errorMessage } from '$lib/bridge/client';
import type { LocalMod, VerifyProgress, VerifyResult } from '$lib/bridge/types';
import { verifyToast, type ToastText } from './mods';

export const CANCELLED = 'Verification cancelled';

export interface VerifyDeps {
  verifyMod: (guid: string) => Promise<VerifyResult>;
  cancelVerify: (guid: string) => Promise<boolean>;
  listen: (event: string, handler: (payload: VerifyProgress) => void) => () => void;
  toast: (kind: ToastText['kind'], title: string, body: string | null) => unknown;
  /** Told of every finished check, so that the views keep it (the native side keeps it too). */
  onresult?: (mod: LocalMod, result: VerifyResult) => void;
}

/** "Verify all": which mod of how many is being checked now. */
export interface AllRun {
  index: number;
  total: number;
  name: string;
}

export class VerifyRunner {
  /** Progress by GUID (upper case), for the checks running now; {} before the first event. */
  running = $state<Record<string, Partial<VerifyProgress>>>({});
  all = $state<AllRun | null>(null);

  #deps: VerifyDeps;
  #stopAll = false;

  constructor(deps: VerifyDeps) {
    this.#deps = deps;
  }

  /** Follows the progress events; returns the unsubscribe. */
  attach(): () => void {
    return this.#deps.listen('verify-progress', (p) => {
      const key = p.guid.toUpperCase();
      if (key in this.running) this.running[key] = p;
    });
  }

  /** Verifies one mod; answers the result, or null when it failed or was cancelled (told in a toast). */
  async verify(mod: LocalMod, quiet = false): Promise<VerifyResult | null> {
    const key = mod.guid.toUpperCase();
    this.running[key] = {};
    try {
      const result = await this.#deps.verifyMod(mod.guid);
      this.#deps.onresult?.(mod, result);
      if (!quiet) {
        const t = verifyToast(mod.name, result);
        this.#deps.toast(t.kind, t.title, t.body);
      }
      return result;
    } catch (error) {
      const text = errorMessage(error);
      if (text === CANCELLED) this.#deps.toast('info', CANCELLED, mod.name);
      else this.#deps.toast('error', 'Verify failed', text);
      if (text === CANCELLED) this.#stopAll = true;
      return null;
    } finally {
      delete this.running[key];
    }
  }

  /** Verifies `mods` one after another; a cancel stops the rest. */
  async verifyAll(mods: LocalMod[]): Promise<void> {
    if (this.all) return;
    this.#stopAll = false;
    const bad: string[] = [];
    let done = 0;
    for (const [index, mod] of mods.entries()) {
      if (this.#stopAll) break;
      this.all = { index: index + 1, total: mods.length, name: mod.name };
      const result = await this.verify(mod, true);
      if (result) {
        done++;
        if (!result.ok) bad.push(mod.name);
      }
    }
    this.all = null;
    if (this.#stopAll) return;
    if (bad.length === 0) this.#deps.toast('ok', 'All mods verified', `${done} mod(s) match their manifests.`);
    else this.#deps.toast('error', 'Verification found problems', `${bad.length} of ${done}: ${bad.join(', ')}`);
  }

  /** Stops the check of `guid`, or with "Verify all" running, the whole run. */
  async cancel(guid: string): Promise<void> {
    if (this.all) this.#stopAll = true;
    await this.#deps.cancelVerify(guid).catch(() => false);
  }

  /** Stops "Verify all": the running check and the ones after it. */
  async cancelAll(): Promise<void> {
    this.#stopAll = true;
    await Promise.all(Object.keys(this.running).map((guid) => this.#deps.cancelVerify(guid).catch(() => false)));
  }
}
