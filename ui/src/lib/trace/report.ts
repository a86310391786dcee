// What the trace programs share: their settings, the one message handler they all report
// through, and the line an input-to-frame time is written as.

/**
 * Filled in by the launcher when it injects the program (one JSON object in place of the
 * program's settings name): the handler to report to and which traces are on.
 */
export interface TraceSettings {
  handler: string;
  pageText: boolean;
  input: boolean;
  pad: boolean;
  startup: boolean;
}

/** Every kind of report; the launcher writes each as a trace line of that name. */
export type TraceKind = 'page-text' | 'page-focus' | 'page-probe' | 'page-mark' | 'page-timing' | 'input-to-frame';

export type Report = (kind: TraceKind, text: string) => void;

/** The page's global object, with the window's script-message handlers. */
export type TracePage = Window &
  typeof globalThis & {
    webkit?: { messageHandlers: Record<string, { postMessage(message: unknown): void } | undefined> };
  };

/** Reports as one message {kind, text}; nothing when the window offers no such handler. */
export function createReport(page: Pick<TracePage, 'webkit'>, handler: string): Report {
  return (kind, text) => page.webkit?.messageHandlers[handler]?.postMessage({ kind, text });
}

/**
 * "<what> <ms> <t>": the milliseconds from the input (at `at` on the page's clock) to `now`, and
 * the input's wall-clock seconds, to line it up with what the launcher starts.
 */
export function frameLine(what: string, at: number, now: number, timeOrigin: number): string {
  return `${what} ${(now - at).toFixed(1)} ${((timeOrigin + at) / 1000).toFixed(6)}`;
}

/**
 * Calls `done` once the first frame drawn after now has ended: the frame's callback runs before
 * it is drawn, and a task queued there runs after.
 */
export function afterNextFrame(page: TracePage, done: () => void): void {
  page.requestAnimationFrame(() => page.setTimeout(done, 0));
}
