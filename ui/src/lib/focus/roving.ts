// One list or table as a single Tab stop: its rows carry a roving tab index (the current row 0,
// the others -1), the controls inside rows are taken out of the Tab order, and the arrow keys,
// Page Up / Page Down and Home / End move between rows. Right / Left step from a row onto its
// controls (a star, an action) and back. The same moves are open to code (`move`, `page`,
// `edge`, `activate`, `back`) for input that is not a keyboard.

import { keyStep, pageRows, stepIndex, type Direction, type Step } from './steps';

export interface RovingOptions {
  /** Selects the rows among the list's descendants. */
  rows: string;
  /** Selects a row's controls, in the order Right visits them. */
  controls?: string;
  /** A row of items side by side (a bar): Left / Right move between them, and they hold no controls. */
  axis?: 'vertical' | 'horizontal';
}

const CONTROLS = 'button, a[href], input, select, textarea, [role="switch"]';

/** The lists on screen, newest last: the focus model asks them where the focus is. */
export const rovingLists = new Set<RovingList>();

export class RovingList {
  readonly root: HTMLElement;
  #opts: Required<RovingOptions>;
  #index = 0;
  #observer: MutationObserver;

  constructor(root: HTMLElement, opts: RovingOptions) {
    this.root = root;
    this.#opts = { controls: CONTROLS, axis: 'vertical', ...opts };
    root.addEventListener('keydown', this.#onKey);
    root.addEventListener('focusin', this.#onFocus);
    // Rows come and go with filters and loads: each change puts the one Tab stop back in place.
    this.#observer = new MutationObserver(() => this.#onChange());
    this.#observer.observe(root, { childList: true, subtree: true });
    this.sync();
    rovingLists.add(this);
  }

  /** A list of rows, not a bar of items side by side. */
  get vertical(): boolean {
    return this.#opts.axis === 'vertical';
  }

  destroy(): void {
    this.root.removeEventListener('keydown', this.#onKey);
    this.root.removeEventListener('focusin', this.#onFocus);
    this.#observer.disconnect();
    rovingLists.delete(this);
  }

  rows(): HTMLElement[] {
    return [...this.root.querySelectorAll<HTMLElement>(this.#opts.rows)];
  }

  /** The row holding `el` (or `el` itself), or null when it is not in one of this list's rows. */
  rowOf(el: Element | null): HTMLElement | null {
    const rows = this.rows();
    for (let at: Element | null = el; at && at !== this.root; at = at.parentElement) {
      if (rows.includes(at as HTMLElement)) return at as HTMLElement;
    }
    return null;
  }

  contains(el: Element | null): boolean {
    return this.rowOf(el) !== null;
  }

  /** Makes one row tabbable: the current one (kept in range), else a selected one. */
  sync(): void {
    const rows = this.rows();
    if (rows.length === 0) return;
    const focused = this.rowOf(document.activeElement);
    if (focused) this.#index = rows.indexOf(focused);
    else if (this.#index >= rows.length) this.#index = rows.length - 1;
    rows.forEach((row, i) => {
      const want = i === this.#index ? '0' : '-1';
      if (row.getAttribute('tabindex') !== want) row.setAttribute('tabindex', want);
      for (const c of this.#controls(row)) if (c.getAttribute('tabindex') !== '-1') c.setAttribute('tabindex', '-1');
    });
  }

  /** Focuses the current row (or the selected one when the focus comes from outside). */
  focus(): boolean {
    const rows = this.rows();
    if (rows.length === 0) return false;
    const selected = rows.findIndex((r) => r.getAttribute('aria-selected') === 'true');
    return this.#focusRow(selected >= 0 && !this.contains(document.activeElement) ? selected : this.#index);
  }

  /** A step from the focused row; false when the focus is not in this list or nothing moved. */
  step(step: Step): boolean {
    const rows = this.rows();
    const row = this.rowOf(document.activeElement);
    if (!row) return false;
    const from = rows.indexOf(row);
    const to = stepIndex(from, rows.length, step, this.#pageSize(row));
    if (to === null || to === from) return document.activeElement !== row ? this.#focusRow(from) : false;
    return this.#focusRow(to);
  }

  move(direction: Direction): boolean {
    if (this.#opts.axis === 'horizontal') {
      if (direction === 'up' || direction === 'down') return false;
      return this.step({ kind: 'move', by: direction === 'right' ? 1 : -1 });
    }
    if (direction === 'up' || direction === 'down') return this.step({ kind: 'move', by: direction === 'down' ? 1 : -1 });
    const row = this.rowOf(document.activeElement);
    if (!row) return false;
    const stops = [row, ...this.#controls(row).filter((c) => !(c as HTMLButtonElement).disabled && c.offsetParent !== null)];
    const at = stops.indexOf(document.activeElement as HTMLElement);
    const to = at + (direction === 'right' ? 1 : -1);
    if (to < 0 || to >= stops.length) return false;
    stops[to].focus();
    return true;
  }

  page(by: 1 | -1): boolean {
    return this.step({ kind: 'page', by });
  }

  edge(to: 'start' | 'end'): boolean {
    return this.step({ kind: 'edge', to });
  }

  /** Back from a row's control to its row; false when already on a row. */
  back(): boolean {
    const row = this.rowOf(document.activeElement);
    if (!row || document.activeElement === row) return false;
    row.focus();
    return true;
  }

  #controls(row: HTMLElement): HTMLElement[] {
    if (this.#opts.axis === 'horizontal') return [];
    return [...row.querySelectorAll<HTMLElement>(this.#opts.controls)];
  }

  #focusRow(i: number): boolean {
    const rows = this.rows();
    const row = rows[i];
    if (!row) return false;
    this.#index = i;
    this.sync();
    row.focus();
    row.scrollIntoView?.({ block: 'nearest' });
    return true;
  }

  #pageSize(row: HTMLElement): number {
    let view: HTMLElement | null = row.parentElement;
    while (view && view !== document.body && !/(auto|scroll)/.test(getComputedStyle(view).overflowY)) view = view.parentElement;
    return pageRows(view && view !== document.body ? view.clientHeight : window.innerHeight, row.offsetHeight);
  }

  // Where the focus was in the list: a row's control the page replaces while it has the focus
  // (Verify becoming Cancel) would otherwise leave the focus on the page's body.
  #lastFocused: HTMLElement | null = null;
  #lastPlace: { row: number; control: number } | null = null;

  #onFocus = (event: FocusEvent) => {
    const el = event.target as HTMLElement;
    const row = this.rowOf(el);
    if (row) {
      this.#lastFocused = el;
      this.#lastPlace = { row: this.rows().indexOf(row), control: this.#controls(row).indexOf(el) };
    }
    this.sync();
  };

  #onChange(): void {
    const lost = document.activeElement === null || document.activeElement === document.body;
    if (lost && this.#lastFocused && !this.#lastFocused.isConnected && this.#lastPlace) {
      const row = this.rows()[this.#lastPlace.row];
      if (row) {
        const control = this.#lastPlace.control >= 0 ? this.#controls(row)[this.#lastPlace.control] : undefined;
        (control ?? row).focus({ preventScroll: true });
      }
    }
    this.sync();
  }

  #onKey = (event: KeyboardEvent) => {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    const target = event.target as HTMLElement;
    // Text fields and drop-downs keep their own keys.
    if (target.closest('input, select, textarea')) return;
    if (!this.contains(target)) return;
    let done = false;
    const horizontal = this.#opts.axis === 'horizontal';
    const step = horizontal && (event.key === 'ArrowUp' || event.key === 'ArrowDown') ? null : keyStep(event.key);
    if (step) done = this.step(step) || true;
    else if (event.key === 'ArrowRight') done = this.move('right') || true;
    else if (event.key === 'ArrowLeft') done = this.move('left') || true;
    if (done) event.preventDefault();
  };
}

/** The list as a Svelte action: `<table use:roving={{ rows: 'tbody > tr' }}>`. */
export function roving(node: HTMLElement, opts: RovingOptions) {
  const list = new RovingList(node, opts);
  return { destroy: () => list.destroy() };
}
