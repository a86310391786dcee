import { errorMessage } from '$lib/bridge/client';
import type { MovePlanInfo } from '$lib/bridge/types';

/** How long typing must pause before the move is worked out for the folder. */
export const PLAN_DELAY_MS = 250;

/**
 * What a library move into the folder being typed would take, asked for once typing pauses. Only
 * the answer for the folder as it now stands is kept; a late one is dropped.
 */
export class MovePlanQuery {
  plan = $state<MovePlanInfo | null>(null);
  planError = $state<string | null>(null);
  planning = $state(false);
  #asked = 0;
  #ask: (dir: string) => Promise<MovePlanInfo>;

  constructor(ask: (dir: string) => Promise<MovePlanInfo>) {
    this.#ask = ask;
  }

  /** Asks for the plan of a move into `folder`; answers the clean-up (for an `$effect`). */
  follow(folder: string): () => void {
    const dir = folder.trim();
    const seq = ++this.#asked;
    this.planError = null;
    if (!dir) {
      this.plan = null;
      this.planning = false;
      return () => {};
    }
    this.planning = true;
    const timer = setTimeout(async () => {
      try {
        const answer = await this.#ask(dir);
        if (seq === this.#asked) this.plan = answer;
      } catch (error) {
        if (seq === this.#asked) {
          this.plan = null;
          this.planError = errorMessage(error);
        }
      } finally {
        if (seq === this.#asked) this.planning = false;
      }
    }, PLAN_DELAY_MS);
    return () => clearTimeout(timer);
  }
}
