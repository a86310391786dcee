// The kept server list is read once the page has started (after the application state, so it
// never delays start-up) and handed to the Servers screen when it first opens: reading and
// decoding the whole list takes longer than drawing it, so the screen finds it ready. When the
// page opens straight onto Servers, the screen's own read comes first and no read ahead follows.

import { loadServerCache } from '$lib/bridge/commands';
import type { ServerCache } from '$lib/bridge/types';

let pending: Promise<ServerCache | null> | null = null;
let taken = false;

/** Starts reading the kept list (once, and only while no visit has read it). */
export function prefetchKeptList(read: () => Promise<ServerCache | null> = loadServerCache): void {
  if (taken) return;
  pending ??= read().catch(() => null);
}

/** The kept list read ahead, or a fresh read (a later visit finds the list its last load kept). */
export function takeKeptList(read: () => Promise<ServerCache | null> = loadServerCache): Promise<ServerCache | null> {
  const ready = pending ?? read();
  pending = null;
  taken = true;
  return ready;
}

/** Back to a page that has read nothing (tests only). */
export function forgetKeptList(): void {
  pending = null;
  taken = false;
}
