// Steam's on-screen keyboard in Game Mode: a text field that takes the focus asks Steam to show
// its keyboard over the field (the field's rectangle in screen pixels); leaving it closes the
// keyboard. The pad calls `openForFocused` to open it again on the field it stands on.

import type { KeyboardRequest } from './bridge/commands';

/** The inputs one types text into (not switches, sliders or buttons). */
const TEXT_TYPES = new Set(['', 'text', 'search', 'password', 'url', 'email', 'tel', 'number']);

export function isTextField(el: Element | null): el is HTMLInputElement | HTMLTextAreaElement {
  if (!el) return false;
  if (el.tagName === 'TEXTAREA') return !(el as HTMLTextAreaElement).readOnly && !(el as HTMLTextAreaElement).disabled;
  if (el.tagName !== 'INPUT') return false;
  const input = el as HTMLInputElement;
  return TEXT_TYPES.has((input.getAttribute('type') ?? '').toLowerCase()) && !input.readOnly && !input.disabled;
}

/** What the page knows of the window it is in: where it is on the screen and its pixel ratio. */
export interface ScreenView {
  screenX: number;
  screenY: number;
  devicePixelRatio: number;
}

/**
 * The element's rectangle in screen pixels: its place in the page plus the window's place on the
 * screen (the window has no frame of its own, so the page starts at its corner), both in CSS
 * pixels, scaled to device pixels.
 */
export function screenRect(el: Element, view: ScreenView): Required<Omit<KeyboardRequest, 'open'>> {
  const r = el.getBoundingClientRect();
  const scale = view.devicePixelRatio > 0 ? view.devicePixelRatio : 1;
  return {
    x: Math.round((view.screenX + r.left) * scale),
    y: Math.round((view.screenY + r.top) * scale),
    width: Math.round(r.width * scale),
    height: Math.round(r.height * scale)
  };
}

export interface SteamKeyboardDeps {
  steamKeyboard(req: KeyboardRequest): Promise<unknown>;
  doc: Document;
  view: ScreenView;
}

export class SteamKeyboard {
  #deps: SteamKeyboardDeps;
  #shownFor: Element | null = null;
  #stop: (() => void) | null = null;

  constructor(deps: SteamKeyboardDeps) {
    this.#deps = deps;
  }

  /** Follows the focus from now on, until `stop`. */
  start(): void {
    if (this.#stop) return;
    const doc = this.#deps.doc;
    const focusin = (e: FocusEvent) => {
      if (isTextField(e.target as Element)) this.#open(e.target as Element);
    };
    const focusout = (e: FocusEvent) => {
      if (e.target === this.#shownFor) this.#close();
    };
    doc.addEventListener('focusin', focusin, true);
    doc.addEventListener('focusout', focusout, true);
    this.#stop = () => {
      doc.removeEventListener('focusin', focusin, true);
      doc.removeEventListener('focusout', focusout, true);
    };
    if (isTextField(doc.activeElement)) this.#open(doc.activeElement);
  }

  stop(): void {
    this.#stop?.();
    this.#stop = null;
    if (this.#shownFor) this.#close();
  }

  /** Opens the keyboard over the focused text field; false when the focus is on none. */
  openForFocused(): boolean {
    const el = this.#deps.doc.activeElement;
    if (!isTextField(el)) return false;
    this.#open(el);
    return true;
  }

  #open(el: Element): void {
    this.#shownFor = el;
    this.#send({ open: true, ...screenRect(el, this.#deps.view) });
  }

  #close(): void {
    this.#shownFor = null;
    this.#send({ open: false });
  }

  // Steam missing or refusing leaves the field as it is: the player may still type on a keyboard.
  #send(req: KeyboardRequest): void {
    this.#deps.steamKeyboard(req).catch((e: unknown) => console.warn('Steam keyboard:', e));
  }
}

let inUse: SteamKeyboard | null = null;

/** Makes `keyboard` the one `openKeyboardForFocused` asks (null: none, outside Game Mode). */
export function useSteamKeyboard(keyboard: SteamKeyboard | null): void {
  inUse = keyboard;
}

/**
 * Opens Steam's keyboard over the focused text field, for the pad's A on a field. False when
 * there is no keyboard to ask (outside Game Mode) or the focus is on no text field.
 */
export function openKeyboardForFocused(): boolean {
  return inUse?.openForFocused() ?? false;
}
