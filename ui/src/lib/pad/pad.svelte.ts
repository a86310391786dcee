// `padLayer`: the page driven from a gamepad through the Gamepad API. While a pad is connected it
// reads the pad once per animation frame and turns presses into the focus model's moves (see
// ./mapping.ts for which button does what); with none connected it costs nothing. The pad is
// ignored while the window does not have the focus and while the game runs (the game has the pad
// then). `inUse` says a pad drove the page last: the frame shows the button bar and a plain focus
// ring then, until a mouse or key press.

import { focusModel, scope } from '$lib/focus';
import { sessionWatch } from '$lib/session/watch.svelte';
import { PadDropdown } from './dropdown';
import { IDLE, padFrame, type PadSnapshot, type PadState } from './frame';
import { hintText, isTextField, padHints, type Hint } from './hints';
import { SCROLL_SPEED, type Command } from './mapping';

type Focus = typeof focusModel;

interface Pad extends PadSnapshot {
  connected: boolean;
  mapping: string;
}

export interface PadDeps {
  gamepads: () => readonly (Pad | null)[];
  hasFocus: () => boolean;
  gameRunning: () => boolean;
  frame: (run: (now: number) => void) => number;
  cancelFrame: (id: number) => void;
  focus: Focus;
}

/** Called when A is pressed on a text field: opens a way to type into it (Steam's keyboard). */
export type FieldActivate = (field: HTMLInputElement | HTMLTextAreaElement) => void;

/** How often the bar's hints are read again while nothing is pressed (a label may change on its own). */
const HINTS_EVERY_MS = 250;
/** A long frame scrolls no further than this one would (the page was busy, not the stick further out). */
const MAX_FRAME_MS = 50;

export class PadLayer {
  /** A pad drove the page last: the bar shows. */
  inUse = $state(false);
  hints = $state.raw<Hint[]>([]);

  #deps: PadDeps;
  #state: PadState = IDLE;
  #loop: number | null = null;
  #lastFrame: number | null = null;
  #hintsAt = -Infinity;
  #hintsKey = '';
  #dirty = false;
  #dropdown = new PadDropdown();
  #field: FieldActivate | null = null;
  /** How many screens back the history goes within this page (what B can go back to). */
  #depth = 0;
  /** The window came back (focus, shown again): the next frame only reads what is held. */
  #settle = false;
  #hadFocus = true;

  constructor(deps: PadDeps) {
    this.#deps = deps;
  }

  /** Listens for pads and for the mouse and keys that end the pad's turn; answers the clean-up. */
  start(target: Window): () => void {
    const connected = () => this.#wake();
    const pointer = (e: Event) => e.isTrusted && this.#handOver();
    const moved = (e: MouseEvent) => e.isTrusted && (e.movementX !== 0 || e.movementY !== 0) && this.#handOver();
    const focused = () => (this.#dirty = true);
    // Frames may not run while the window is away, so a button held while it comes back would
    // look newly pressed: the first frame back takes what is held as held.
    const back = () => (this.#settle = true);
    target.addEventListener('gamepadconnected', connected);
    target.addEventListener('focus', back);
    target.document.addEventListener('visibilitychange', back);
    target.addEventListener('keydown', pointer, true);
    target.addEventListener('pointerdown', pointer, true);
    target.addEventListener('mousemove', moved, true);
    target.addEventListener('focusin', focused);
    // A pad already connected before the page started (a reload) is read at once.
    this.#wake();
    return () => {
      target.removeEventListener('gamepadconnected', connected);
      target.removeEventListener('focus', back);
      target.document.removeEventListener('visibilitychange', back);
      target.removeEventListener('keydown', pointer, true);
      target.removeEventListener('pointerdown', pointer, true);
      target.removeEventListener('mousemove', moved, true);
      target.removeEventListener('focusin', focused);
      if (this.#loop !== null) this.#deps.cancelFrame(this.#loop);
      this.#loop = null;
      this.#setInUse(false);
    };
  }

  /** Where A on a text field goes (Steam's on-screen keyboard registers here); null for the default, keeping the field focused. */
  onFieldActivate(fn: FieldActivate | null): void {
    this.#field = fn;
  }

  /** A screen change: its kind as the router names it, and how far a back or forward step went. */
  navigated(type: string, delta?: number): void {
    if (type === 'enter') this.#depth = 0;
    else if (type === 'popstate') this.#depth = Math.max(0, this.#depth + (delta ?? -1));
    else this.#depth++;
    this.#dirty = true;
  }

  #pad(): Pad | null {
    let list: readonly (Pad | null)[];
    try {
      list = this.#deps.gamepads();
    } catch {
      return null; // refused outright where the page may not read pads
    }
    const pads = list.filter((p): p is Pad => !!p && p.connected);
    return pads.find((p) => p.mapping === 'standard') ?? pads[0] ?? null;
  }

  #wake() {
    if (this.#loop === null && this.#pad()) this.#loop = this.#deps.frame(this.#tick);
  }

  #tick = (now: number) => {
    this.#loop = null;
    const pad = this.#pad();
    if (!pad) {
      // Unplugged: the loop waits for the next connection.
      this.#state = IDLE;
      this.#lastFrame = null;
      this.#setInUse(false);
      return;
    }
    const focus = this.#deps.hasFocus();
    const settling = this.#settle || (focus && !this.#hadFocus);
    this.#settle = false;
    this.#hadFocus = focus;
    const live = focus && !settling && !this.#deps.gameRunning();
    const r = padFrame(this.#state, pad, now, live);
    this.#state = r.state;
    for (const c of r.commands) this.#run(c);
    if (r.scroll.x !== 0 || r.scroll.y !== 0) this.#scroll(r.scroll, now);
    this.#lastFrame = now;
    if (live && r.used) this.#setInUse(true);
    // The bar is read again in the next frame: the frame after a press shows its move first.
    if (r.commands.length > 0) this.#dirty = true;
    else if (this.inUse && (this.#dirty || now - this.#hintsAt >= HINTS_EVERY_MS)) this.#readHints(now);
    this.#loop = this.#deps.frame(this.#tick);
  };

  #run(c: Command) {
    const focus = this.#deps.focus;
    const open = this.#dropdown.current;
    switch (c.kind) {
      case 'move':
        if (open) {
          if (c.direction === 'up' || c.direction === 'down') this.#dropdown.step(c.direction === 'down' ? 1 : -1);
        } else {
          focus.move(c.direction);
        }
        return;
      case 'activate': {
        if (open) return this.#dropdown.close(true);
        const el = document.activeElement;
        const root = scope();
        if (el && el !== root && root.contains(el) && isTextField(el)) {
          if (this.#field) this.#field(el);
          else el.focus();
          return;
        }
        if (el instanceof HTMLSelectElement && root.contains(el) && !el.disabled) return this.#dropdown.open(el);
        focus.activate();
        return;
      }
      case 'back':
        if (open) return this.#dropdown.close(false);
        if (!focus.back() && !focus.leave()) this.#previousScreen();
        return;
      case 'action':
        if (open) this.#dropdown.close(true);
        focus.action(c.which);
        return;
      case 'screen':
        // An open dialog keeps the focus: the screens behind it stay where they are.
        if (scope() === document.body) stepScreen(c.by);
        return;
      case 'page':
        focus.page(c.by);
        return;
    }
  }

  /**
   * B with nothing else to step back from: the screen before this one in the history, as a
   * browser's Back and Steam's own B do; with none (the first screen since the start), Home.
   */
  #previousScreen(): boolean {
    if (this.#depth > 0) {
      history.back();
      return true;
    }
    const home = screenLinks()[0];
    if (!home || home.getAttribute('aria-current') === 'page') return false;
    home.click();
    return true;
  }

  #canGoBack(): boolean {
    return this.#depth > 0 || screenLinks()[0]?.getAttribute('aria-current') !== 'page';
  }

  #scroll(by: { x: number; y: number }, now: number) {
    const dt = this.#lastFrame === null ? 16 : Math.min(MAX_FRAME_MS, Math.max(0, now - this.#lastFrame));
    const px = (SCROLL_SPEED * dt) / 1000;
    scroller()?.scrollBy({ left: by.x * px, top: by.y * px });
  }

  #readHints(now: number) {
    this.#dirty = false;
    this.#hintsAt = now;
    const hints = padHints(this.#dropdown.current, this.#canGoBack());
    const key = hintText(hints);
    if (key !== this.#hintsKey) {
      this.#hintsKey = key;
      this.hints = hints;
    }
  }

  #setInUse(on: boolean) {
    if (this.inUse === on) return;
    this.inUse = on;
    if (on) this.#dirty = true;
  }

  /** A mouse or key press: the pad's turn ends, and so does a drop-down it had open. */
  #handOver() {
    this.#dropdown.close(true);
    this.#setInUse(false);
  }
}

/** The sidebar's screens, in its order. */
function screenLinks(): HTMLAnchorElement[] {
  return [...document.querySelectorAll<HTMLAnchorElement>('nav[aria-label="Main"] a[href]')];
}

/** The previous or next screen in the sidebar's order; nothing past either end. */
export function stepScreen(by: 1 | -1): boolean {
  const links = screenLinks();
  const at = links.findIndex((a) => a.getAttribute('aria-current') === 'page');
  const to = links[at < 0 ? 0 : at + by];
  if (!to) return false;
  to.click();
  return true;
}

/** What the right stick scrolls: the nearest scrolling box around the focus, else the dialog or the screen. */
function scroller(): HTMLElement | null {
  const root = scope();
  const scrolls = (el: HTMLElement) => el.scrollHeight > el.clientHeight && /(auto|scroll)/.test(getComputedStyle(el).overflowY);
  for (let el = document.activeElement as HTMLElement | null; el && el !== document.body; el = el.parentElement) {
    if (scrolls(el)) return el;
    if (el === root) break;
  }
  if (root !== document.body) return [...root.querySelectorAll<HTMLElement>('*')].find(scrolls) ?? root;
  return document.querySelector<HTMLElement>('main');
}

export const padLayer = new PadLayer({
  gamepads: () => (typeof navigator !== 'undefined' && navigator.getGamepads ? (navigator.getGamepads() as unknown as (Pad | null)[]) : []),
  hasFocus: () => document.hasFocus(),
  gameRunning: () => sessionWatch.running,
  frame: (run) => requestAnimationFrame(run),
  cancelFrame: (id) => cancelAnimationFrame(id),
  focus: focusModel
});
