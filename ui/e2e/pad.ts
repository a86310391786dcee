// A gamepad played to the page: a stand-in for `navigator.getGamepads` that reports one pad in
// the standard mapping, whose buttons and axes the test changes over time as a real pad reports
// them (a fresh snapshot per read, its timestamp moving on each change), announced by
// `gamepadconnected`. Install it before the page loads (`open(host, { before: installPad })`).

import type { Page } from '@playwright/test';

declare global {
  interface Window {
    __TW_TEST_PAD__?: {
      connect(): void;
      disconnect(): void;
      button(index: number, value: number): void;
      axis(index: number, value: number): void;
    };
  }
}

function standIn() {
  const buttons = Array.from({ length: 17 }, () => 0);
  const axes = [0, 0, 0, 0];
  let connected = false;
  let timestamp = 0;
  const snapshot = () => ({
    id: 'Test pad (STANDARD GAMEPAD)',
    index: 0,
    connected,
    mapping: 'standard',
    timestamp,
    axes: [...axes],
    buttons: buttons.map((v) => ({ pressed: v > 0.5, touched: v > 0, value: v }))
  });
  const announce = (type: string) => {
    const event = new Event(type);
    Object.defineProperty(event, 'gamepad', { value: snapshot() });
    window.dispatchEvent(event);
  };
  Object.defineProperty(Navigator.prototype, 'getGamepads', {
    configurable: true,
    value: () => (connected ? [snapshot(), null, null, null] : [null, null, null, null])
  });
  window.__TW_TEST_PAD__ = {
    connect() {
      connected = true;
      timestamp = performance.now();
      announce('gamepadconnected');
    },
    disconnect() {
      connected = false;
      announce('gamepaddisconnected');
    },
    button(index, value) {
      buttons[index] = value;
      timestamp = performance.now();
    },
    axis(index, value) {
      axes[index] = value;
      timestamp = performance.now();
    }
  };
}

export async function installPad(page: Page): Promise<void> {
  await page.addInitScript(standIn);
}

export const B = { a: 0, b: 1, x: 2, y: 3, l1: 4, r1: 5, l2: 6, r2: 7, up: 12, down: 13, left: 14, right: 15 } as const;
export type Button = keyof typeof B;

/** The test's hand on the pad. `wait` is how time passes between changes (real time, or a paused clock's). */
export class TestPad {
  constructor(
    private page: Page,
    private wait: (ms: number) => Promise<void> = (ms) => page.waitForTimeout(ms)
  ) {}

  connect() {
    return this.page.evaluate(() => window.__TW_TEST_PAD__!.connect());
  }

  set(button: Button, value: number) {
    return this.page.evaluate(([i, v]) => window.__TW_TEST_PAD__!.button(i, v), [B[button], value] as const);
  }

  axis(index: number, value: number) {
    return this.page.evaluate(([i, v]) => window.__TW_TEST_PAD__!.axis(i, v), [index, value] as const);
  }

  /** A press as a thumb makes it: down for about a tenth of a second, then up. */
  async tap(button: Button, times = 1) {
    for (let i = 0; i < times; i++) {
      await this.set(button, 1);
      await this.wait(100);
      await this.set(button, 0);
      await this.wait(60);
    }
  }

  /** Holds a button for `ms`, then lets it go. */
  async hold(button: Button, ms: number) {
    await this.set(button, 1);
    await this.wait(ms);
    await this.set(button, 0);
    await this.wait(60);
  }
}
