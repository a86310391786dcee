// The focus model of the page: what moving the focus means, whoever asks for it. The keyboard
// binds its keys to it (see `bindKeys`); a gamepad layer can call the same functions (a D-pad
// or stick to `move`, A to `activate`, B to `back`, Y and X to `action`, the shoulder buttons
// to `page`). Lists and tables take part through `roving` (./roving.ts); elsewhere a move goes
// to the nearest focusable element in that direction.

import { flushSync } from 'svelte';
import { rovingLists, type RovingList } from './roving';
import { nearestBox, type Direction } from './steps';

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The innermost open dialog, else the current screen: the part of the page focus moves within. */
export function scope(): HTMLElement {
  const dialogs = document.querySelectorAll<HTMLElement>('[role="dialog"][aria-modal="true"], dialog[open]');
  return dialogs.length > 0 ? dialogs[dialogs.length - 1] : document.body;
}

function listWithFocus(): RovingList | null {
  for (const list of rovingLists) if (list.contains(document.activeElement)) return list;
  return null;
}

function visible(el: HTMLElement): boolean {
  const r = el.getBoundingClientRect();
  return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
}

/** What the Tab key would reach, with each list standing for its one Tab stop. */
function stops(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => visible(el) && !el.closest('[inert]'));
}

/**
 * Moves the focus one step: inside a list between its rows (up, down) and onto a row's controls
 * (right, left); elsewhere, or past a list's edge, to the nearest element that way. Answers
 * whether the focus moved.
 */
export function move(direction: Direction): boolean {
  const list = listWithFocus();
  if (list?.move(direction)) return true;
  const from = document.activeElement as HTMLElement | null;
  const root = scope();
  // From nowhere, from behind a dialog or from the dialog itself (it holds the focus as it opens).
  if (!from || from === document.body || from === root || !root.contains(from)) return first(root);
  const here = list ? list.rowOf(from) : null;
  const candidates = stops(root).filter((el) => el !== from && !(here && here.contains(el)) && !(list && list.contains(el)));
  const at = nearestBox(from.getBoundingClientRect(), candidates.map((el) => el.getBoundingClientRect()), direction);
  if (at < 0) return false;
  const target = candidates[at];
  // Arriving at a list lands on its current row, not on whichever row lies nearest.
  const into = [...rovingLists].find((l) => l.contains(target));
  if (into) return into.focus();
  target.focus();
  return true;
}

/** The first stop of `root`; on the page itself, the screen's own before the frame's (the title bar, the sidebar). */
function first(root: HTMLElement): boolean {
  const main = root === document.body ? document.querySelector<HTMLElement>('main') : null;
  const el = (main && stops(main)[0]) || stops(root)[0];
  if (!el) return false;
  el.focus();
  return true;
}

/**
 * A page of rows in the focused list; with the focus elsewhere, into the screen's first list of
 * rows (in the page's order; a bar of items side by side has no pages).
 */
export function page(by: 1 | -1): boolean {
  const list = listWithFocus();
  if (list) return list.page(by);
  const onScreen = [...rovingLists]
    .filter((l) => l.vertical && scope().contains(l.root) && l.rows().length > 0)
    .sort((a, b) => (a.root.compareDocumentPosition(b.root) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
  return onScreen.length > 0 ? onScreen[0].focus() : false;
}

/** The first or last row of the focused list. */
export function edge(to: 'start' | 'end'): boolean {
  return listWithFocus()?.edge(to) ?? false;
}

/**
 * Presses the focused element, as Enter or a click would. With a dialog open and the focus still
 * behind it, the focus goes into the dialog instead: nothing behind a dialog is pressed.
 */
export function activate(): boolean {
  const el = document.activeElement as HTMLElement | null;
  const root = scope();
  if (root !== document.body && (el === root || !root.contains(el))) return first(root);
  if (!el || el === document.body) return false;
  el.click();
  return true;
}

/**
 * One step back: from a row's control to its row; else closes the open dialog (as Escape does).
 * Answers false when there was nothing to step back from (a pad layer may then go back a screen).
 */
export function back(): boolean {
  if (listWithFocus()?.back()) return true;
  const root = scope();
  if (root === document.body) return false;
  const target = root.contains(document.activeElement) ? (document.activeElement as HTMLElement) : root;
  target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  return true;
}

/**
 * The item the focus is in: a list's row, or an element marked `data-item` (a profile's card).
 * Its own actions come before the screen's.
 */
function itemOf(el: Element | null): HTMLElement | null {
  if (!el || el === document.body) return null;
  const row = listWithFocus()?.rowOf(el) ?? null;
  return row ?? el.closest<HTMLElement>('[data-item]');
}

const usable = (b: HTMLElement) => visible(b) && !(b as HTMLButtonElement).disabled && b.getAttribute('aria-disabled') !== 'true';

/**
 * Answers whether an element lies in an item (a list's row, a `data-item`). Made once per search:
 * a screen of 250 rows has 250 marked stars to rule out.
 */
function itemTest(): (el: HTMLElement) => boolean {
  const rows = new Set<Element>();
  for (const list of rovingLists) for (const row of list.rows()) rows.add(row);
  return (el) => {
    for (let at: Element | null = el; at; at = at.parentElement) if (rows.has(at) || at.hasAttribute('data-item')) return true;
    return false;
  };
}

/**
 * What `action(which)` presses: the focused item's own element marked `data-action` (Verify on a
 * mod's row), else the screen's, outside any item (Play in the server panel). Null when there is
 * none; also null for an item marked `data-selects` that is not selected yet (`action` selects it
 * first, so what it presses is not on screen until then).
 */
export function actionTarget(which: 'main' | 'second'): HTMLElement | null {
  const marked = `[data-action="${which}"]`;
  const item = itemOf(document.activeElement);
  if (item && scope().contains(item)) {
    const own = [...item.querySelectorAll<HTMLElement>(marked)].find(usable);
    if (own) return own;
    if (item.hasAttribute('data-selects') && item.getAttribute('aria-selected') !== 'true') return null;
  }
  const inAnItem = itemTest();
  return [...scope().querySelectorAll<HTMLElement>(marked)].find((b) => !inAnItem(b) && usable(b)) ?? null;
}

/**
 * Presses the screen's main (Play, say) or second action: see `actionTarget`. On an item marked
 * `data-selects` (a server's row) it selects the item first, so that the action is for the one
 * the player is on, not one selected earlier.
 */
export function action(which: 'main' | 'second'): boolean {
  let el = actionTarget(which);
  const item = itemOf(document.activeElement);
  if (!el && item?.hasAttribute('data-selects') && item.getAttribute('aria-selected') !== 'true') {
    item.click();
    flushSync();
    el = actionTarget(which);
  }
  if (!el) return false;
  el.focus();
  el.click();
  return true;
}

/**
 * Out of a detail panel (an element marked `data-detail`) to the list beside it, onto the row
 * it shows. False when the focus is not in one, or there is no list to go to.
 */
export function leave(): boolean {
  const panel = (document.activeElement as HTMLElement | null)?.closest<HTMLElement>('[data-detail]');
  if (!panel || scope() !== document.body) return false;
  const list = [...rovingLists].find((l) => !panel.contains(l.root) && l.rows().length > 0);
  return list ? list.focus() : false;
}

/** Focuses the screen's search box (the element marked `data-search`). */
export function focusSearch(): boolean {
  const box = [...document.querySelectorAll<HTMLInputElement>('main [data-search]')].find(visible);
  if (!box) return false;
  box.focus();
  box.select?.();
  return true;
}

/**
 * A new screen is shown: its scroll goes back to the top and the focus to its heading, so that
 * Tab and Shift+Tab go on from the top of the new screen.
 */
export function screenChanged(main: HTMLElement): void {
  // A screen that has already put the focus on one of its own controls (a link that names a
  // row to open on) keeps it there.
  const active = document.activeElement;
  if (active && active !== document.body && main.contains(active)) return;
  main.scrollTop = 0;
  const heading = main.querySelector<HTMLElement>('h1');
  if (!heading) return;
  if (!heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
  heading.focus({ preventScroll: true });
}

/** From a search box, Down goes on into the screen's first list. */
function intoList(from: HTMLElement): boolean {
  const list = [...rovingLists].find(
    (l) => l.rows().length > 0 && from.compareDocumentPosition(l.root) & Node.DOCUMENT_POSITION_FOLLOWING
  );
  return list ? list.focus() : false;
}

const typing = (el: Element | null) =>
  !!el && (el.closest('input, textarea, select, [contenteditable="true"]') !== null);

/** The page's own keys: "/" for the search box, and Down from a search box into the list below. */
export function bindKeys(target: Document = document): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    const el = document.activeElement;
    if (event.key === '/' && !typing(el) && scope() === document.body) {
      if (focusSearch()) event.preventDefault();
    } else if (event.key === 'ArrowDown' && el instanceof HTMLInputElement && el.hasAttribute('data-search')) {
      if (intoList(el)) event.preventDefault();
    }
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}
