// What each control of a pad in the browser's standard mapping does on the page, in one table:
// the button numbers are the Gamepad API's ("standard" layout, as Steam presents the Deck's own
// controls and most pads), the commands are the focus model's moves.

import type { Direction } from '$lib/focus';

export type Command =
  | { kind: 'move'; direction: Direction }
  | { kind: 'activate' }
  | { kind: 'back' }
  | { kind: 'action'; which: 'main' | 'second' }
  | { kind: 'screen'; by: 1 | -1 }
  | { kind: 'page'; by: 1 | -1 };

/** Button numbers of the standard mapping. */
export const BUTTON = { a: 0, b: 1, x: 2, y: 3, l1: 4, r1: 5, l2: 6, r2: 7, up: 12, down: 13, left: 14, right: 15 } as const;

/** Buttons that act once per press (on the press, not the release). */
export const PRESSES: readonly { button: number; command: Command }[] = [
  { button: BUTTON.a, command: { kind: 'activate' } },
  { button: BUTTON.b, command: { kind: 'back' } },
  { button: BUTTON.y, command: { kind: 'action', which: 'main' } },
  { button: BUTTON.x, command: { kind: 'action', which: 'second' } },
  { button: BUTTON.l1, command: { kind: 'screen', by: -1 } },
  { button: BUTTON.r1, command: { kind: 'screen', by: 1 } },
  { button: BUTTON.l2, command: { kind: 'page', by: -1 } },
  { button: BUTTON.r2, command: { kind: 'page', by: 1 } }
];

/** The D-pad, in the order a held diagonal is read (the first held wins). */
export const DPAD: readonly { button: number; direction: Direction }[] = [
  { button: BUTTON.up, direction: 'up' },
  { button: BUTTON.down, direction: 'down' },
  { button: BUTTON.left, direction: 'left' },
  { button: BUTTON.right, direction: 'right' }
];

/** Axis numbers of the standard mapping: the left stick moves, the right stick scrolls. */
export const AXIS = { leftX: 0, leftY: 1, rightX: 2, rightY: 3 } as const;

/** A stick counts as a direction past this deflection, and keeps it until it falls under the lower one. */
export const STICK_ON = 0.5;
export const STICK_OFF = 0.3;
/** The right stick scrolls past this deflection (a resting stick is rarely at exactly 0). */
export const SCROLL_DEAD = 0.2;
/** An analogue trigger counts as pressed past this value. */
export const TRIGGER_ON = 0.5;
/** Pixels per second the right stick scrolls at full deflection. */
export const SCROLL_SPEED = 1400;

/** A held direction acts again after this long, then at this pace. */
export const REPEAT_FIRST_MS = 400;
export const REPEAT_EVERY_MS = 80;
