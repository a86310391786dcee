// A stand-in gamepad for the window's pad tests and benchmarks, where no pad can be plugged in:
// the page's navigator.getGamepads reports one pad in the standard mapping whose buttons are
// held while keypad keys are (the keys themselves never reach the page), announced with the
// first press as a real pad is. With the input trace on, each D-pad press that moves the focus
// reports the time from the pad's state change to the end of the first frame after the move.

import type { Input } from './inputLatency';
import { afterNextFrame, frameLine, type Report, type TracePage } from './report';

/** Keypad keys (as they are with Num Lock off) → the standard mapping's buttons. */
export const PAD_KEYS: Readonly<Record<string, number>> = {
  Numpad8: 12,
  Numpad2: 13,
  Numpad4: 14,
  Numpad6: 15,
  Numpad5: 0,
  NumpadDecimal: 1,
  Numpad7: 2,
  Numpad9: 3,
  NumpadDivide: 4,
  NumpadMultiply: 5,
  NumpadSubtract: 6,
  NumpadAdd: 7
};
const DIRECTIONS: Readonly<Record<number, string>> = { 12: 'up', 13: 'down', 14: 'left', 15: 'right' };
const BUTTONS = 17;

export interface PadSnapshot {
  id: string;
  index: number;
  connected: boolean;
  mapping: 'standard';
  timestamp: number;
  axes: number[];
  buttons: { pressed: boolean; touched: boolean; value: number }[];
}

export class StandInPad {
  private buttons: number[] = new Array(BUTTONS).fill(0);
  private connected = false;
  private timestamp = 0;

  /**
   * A keypad key went down or up at `at`. Nothing for keys that are not the pad's; otherwise
   * whether this press announced the pad, and the D-pad press (if it is one) to time.
   */
  key(code: string, down: boolean, repeat: boolean, at: number): { connected: boolean; press?: Input } | undefined {
    const button = PAD_KEYS[code];
    if (button === undefined) return undefined;
    // A held key repeats; a held button does not.
    if (down && repeat) return { connected: false };
    this.buttons[button] = down ? 1 : 0;
    this.timestamp = at;
    const connected = down && !this.connected;
    if (connected) this.connected = true;
    const direction = DIRECTIONS[button];
    return { connected, press: down && direction ? { what: `pad-${direction}`, at } : undefined };
  }

  snapshot(): PadSnapshot {
    return {
      id: 'Keypad stand-in (STANDARD GAMEPAD)',
      index: 0,
      connected: this.connected,
      mapping: 'standard',
      timestamp: this.timestamp,
      axes: [0, 0, 0, 0],
      buttons: this.buttons.map((v) => ({ pressed: v > 0.5, touched: v > 0, value: v }))
    };
  }

  /** What navigator.getGamepads answers: four slots, the first one the pad's once announced. */
  gamepads(): (PadSnapshot | null)[] {
    return this.connected ? [this.snapshot(), null, null, null] : [null, null, null, null];
  }
}

/** `report` only with the input trace on: then D-pad presses that move the focus are timed. */
export function installPad(page: TracePage, report: Report | undefined): void {
  const pad = new StandInPad();
  const performance = page.performance;
  let pending: Input | null = null;
  Object.defineProperty(page.Navigator.prototype, 'getGamepads', {
    configurable: true,
    value: () => pad.gamepads()
  });
  const key = (e: KeyboardEvent, down: boolean) => {
    const changed = pad.key(e.code, down, e.repeat, performance.now());
    if (!changed) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (changed.press) pending = changed.press;
    if (changed.connected) {
      const event = new page.Event('gamepadconnected');
      Object.defineProperty(event, 'gamepad', { value: pad.snapshot() });
      page.dispatchEvent(event);
    }
  };
  page.addEventListener('keydown', (e) => key(e, true), true);
  page.addEventListener('keyup', (e) => key(e, false), true);
  if (!report) return;
  page.document.addEventListener(
    'focusin',
    () => {
      if (!pending) return;
      const moved = pending;
      pending = null;
      afterNextFrame(page, () =>
        report('input-to-frame', frameLine(moved.what, moved.at, performance.now(), performance.timeOrigin))
      );
    },
    true
  );
}
