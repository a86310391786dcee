// For each key press or click that changes the page, the time from the input to the end of the
// first frame drawn after the change. The page's own update runs in the input's handler and the
// microtasks after it, so the frame after the first change shows all of it.

import { afterNextFrame, frameLine, type Report, type TracePage } from './report';

export interface Input {
  what: string;
  at: number;
}

/** The input the next change of the page answers, if any. */
export class InputTracker {
  private pending: Input | null = null;

  /** A keydown or click on the page's clock. */
  input(event: { type: string; key?: string; detail?: number }, at: number): void {
    // Enter on a button acts through the click it makes: the key press is the input that counts.
    if (event.type === 'click' && event.detail === 0 && this.pending?.what === 'Enter') return;
    const what = event.type !== 'keydown' ? event.type : event.key === ' ' ? 'Space' : String(event.key);
    this.pending = { what, at };
  }

  /** The page changed: the input it answers, once. */
  changed(): Input | null {
    const input = this.pending;
    this.pending = null;
    return input;
  }
}

export function installInputLatency(page: TracePage, report: Report): void {
  const tracker = new InputTracker();
  const performance = page.performance;
  const input = (e: Event) => tracker.input(e as KeyboardEvent & MouseEvent, performance.now());
  page.addEventListener('keydown', input, true);
  page.addEventListener('click', input, true);
  new page.MutationObserver(() => {
    const answered = tracker.changed();
    if (!answered) return;
    afterNextFrame(page, () =>
      report('input-to-frame', frameLine(answered.what, answered.at, performance.now(), performance.timeOrigin))
    );
  }).observe(page.document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
}
