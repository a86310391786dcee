// One frame of a pad: its state read against the last frame's, giving the commands to run. Free
// of the page and the clock, so that presses, holds and their repeats can be checked against
// tables of frames. Times are the animation frame's timestamps (monotonic milliseconds).

import type { Direction } from '$lib/focus';
import {
  AXIS,
  DPAD,
  PRESSES,
  REPEAT_EVERY_MS,
  REPEAT_FIRST_MS,
  SCROLL_DEAD,
  STICK_OFF,
  STICK_ON,
  TRIGGER_ON,
  type Command
} from './mapping';

/** What the page needs of a Gamepad: its buttons and axes as it reports them now. */
export interface PadSnapshot {
  buttons: readonly { pressed: boolean; value: number }[];
  axes: readonly number[];
}

/** A direction held down: when it was first pressed and when it acts next. */
export interface Hold {
  direction: Direction;
  since: number;
  next: number;
  /** Held since a time the pad was ignored: it does nothing until let go. */
  muted: boolean;
}

export interface PadState {
  buttons: boolean[];
  /** The left stick's direction, kept with some slack so that a wobble at the edge does not repeat it. */
  stick: Direction | null;
  hold: Hold | null;
}

export interface FrameResult {
  state: PadState;
  commands: Command[];
  /** The right stick's deflection past its dead zone, -1…1 each way (0 inside it). */
  scroll: { x: number; y: number };
  /** Whether anything on the pad was moved or held this frame. */
  used: boolean;
}

export const IDLE: PadState = { buttons: [], stick: null, hold: null };

function pressed(pad: PadSnapshot, i: number): boolean {
  const b = pad.buttons[i];
  return !!b && (b.pressed || b.value > TRIGGER_ON);
}

/** The left stick's direction: its larger deflection, past STICK_ON, or past STICK_OFF when it was already that way. */
export function stickDirection(x: number, y: number, was: Direction | null): Direction | null {
  const ax = Math.abs(x);
  const ay = Math.abs(y);
  const along: Direction | null = ax === 0 && ay === 0 ? null : ax > ay ? (x > 0 ? 'right' : 'left') : y > 0 ? 'down' : 'up';
  if (along === null) return null;
  const amount = Math.max(ax, ay);
  return amount >= STICK_ON || (along === was && amount >= STICK_OFF) ? along : null;
}

/**
 * A held direction over time: it acts when pressed, again REPEAT_FIRST_MS later, then every
 * REPEAT_EVERY_MS. A frame that comes late acts once and the pace goes on from there (no burst
 * of moves to catch up). A new direction is a new press.
 */
export function holdStep(hold: Hold | null, direction: Direction | null, now: number, muted = false): { hold: Hold | null; fire: boolean } {
  if (direction === null) return { hold: null, fire: false };
  if (hold === null || hold.direction !== direction) {
    return { hold: { direction, since: now, next: now + REPEAT_FIRST_MS, muted }, fire: !muted };
  }
  if (hold.muted || now < hold.next) return { hold, fire: false };
  let next = hold.next + REPEAT_EVERY_MS;
  while (next <= now) next += REPEAT_EVERY_MS;
  return { hold: { ...hold, next }, fire: true };
}

const scrollAxis = (v: number | undefined) => (v === undefined || Math.abs(v) < SCROLL_DEAD ? 0 : Math.max(-1, Math.min(1, v)));

/**
 * One frame: commands for the buttons pressed since the last frame and the held direction's
 * press or repeat. `live` false (the window is not focused, the game runs) reads the pad but
 * runs nothing, and what was held meanwhile stays silent until let go.
 */
export function padFrame(state: PadState, pad: PadSnapshot, now: number, live: boolean): FrameResult {
  const buttons = pad.buttons.map((_, i) => pressed(pad, i));
  const commands: Command[] = [];
  if (live) {
    for (const { button, command } of PRESSES) if (buttons[button] && !state.buttons[button]) commands.push(command);
  }
  const stick = stickDirection(pad.axes[AXIS.leftX] ?? 0, pad.axes[AXIS.leftY] ?? 0, state.stick);
  const direction = DPAD.find((d) => buttons[d.button])?.direction ?? stick;
  const held = holdStep(state.hold, direction, now, !live);
  if (held.fire) commands.push({ kind: 'move', direction: held.hold!.direction });
  const scroll = live ? { x: scrollAxis(pad.axes[AXIS.rightX]), y: scrollAxis(pad.axes[AXIS.rightY]) } : { x: 0, y: 0 };
  const used = buttons.some(Boolean) || direction !== null || scroll.x !== 0 || scroll.y !== 0;
  return { state: { buttons, stick, hold: held.hold }, commands, scroll, used };
}
