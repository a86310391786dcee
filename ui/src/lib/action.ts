// The one shape of a screen's button action: a busy flag on while it runs, any failure shown as
// an "error" toast with the command's message, the flag off again whatever happened.

import { errorMessage } from '$lib/bridge/client';
import type { ToastKind } from '$lib/stores/app.svelte';

export interface Toaster {
  toast(kind: ToastKind, title: string, body?: string | null): unknown;
}

/**
 * Runs `work` with `busy(true)` before and `busy(false)` after. A failure becomes an "error"
 * toast titled `failTitle` whose body is the error's message. Answers whether `work` completed.
 */
export async function runAction(
  toaster: Toaster,
  failTitle: string,
  work: () => Promise<unknown>,
  busy: (on: boolean) => void = () => {}
): Promise<boolean> {
  busy(true);
  try {
    await work();
    return true;
  } catch (error) {
    toaster.toast('error', failTitle, errorMessage(error));
    return false;
  } finally {
    busy(false);
  }
}
