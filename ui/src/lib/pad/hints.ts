// The button bar's hints: what A, B, Y and X would do on the focused control, read from the same
// rules the pad follows (the focus model's targets, the open dialog or drop-down, a way back).

import { actionTarget, scope } from '$lib/focus';

export interface Hint {
  glyph: 'Ⓐ' | 'Ⓑ' | 'Ⓨ' | 'Ⓧ';
  label: string;
}

const TEXT_TYPES = new Set(['text', 'search', 'password', 'email', 'url', 'tel', 'number', '']);

/** A field that takes typing (not a check box, a range or a button-like input). */
export function isTextField(el: Element | null): el is HTMLInputElement | HTMLTextAreaElement {
  if (el instanceof HTMLTextAreaElement) return !el.readOnly;
  return el instanceof HTMLInputElement && TEXT_TYPES.has(el.getAttribute('type') ?? '') && !el.readOnly;
}

const PRESSABLE = 'a[href], button, input, select, textarea, summary, [role="switch"], [role="tab"], [role="checkbox"], tr[tabindex]';

/** What an action's element says it does: its own short label, else its text. */
export function actionLabel(el: HTMLElement): string {
  const label = el.dataset.actionLabel ?? el.textContent ?? '';
  return label.replace(/\s+/g, ' ').trim();
}

/** The label of what Y or X does here, or null when it does nothing. */
function actionHint(which: 'main' | 'second', focused: HTMLElement | null): string | null {
  const target = actionTarget(which);
  if (target) return actionLabel(target);
  // A row that is selected first: its action's element is not on screen yet, the row names it.
  const row = focused?.closest<HTMLElement>('[data-selects]');
  if (row && row.getAttribute('aria-selected') !== 'true') return row.dataset[which === 'main' ? 'mainLabel' : 'secondLabel'] ?? null;
  return null;
}

/**
 * The hints for the focused control, in the bar's order (A, B, Y, X). `openDropdown`: the
 * drop-down the pad has open, if any; `canGoBack`: whether B has a screen to go back to.
 */
export function padHints(openDropdown: HTMLSelectElement | null, canGoBack: boolean): Hint[] {
  if (openDropdown) return [{ glyph: 'Ⓐ', label: 'Done' }, { glyph: 'Ⓑ', label: 'Cancel' }];
  const el = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null;
  const root = scope();
  const inDialog = root !== document.body;
  const hints: Hint[] = [];
  if (el && root.contains(el) && el !== root && el.matches(PRESSABLE) && !(el as HTMLButtonElement).disabled) {
    hints.push({ glyph: 'Ⓐ', label: isTextField(el) ? 'Type' : el instanceof HTMLSelectElement ? 'Choose' : 'Select' });
  }
  const inRowControl = !!el && !!el.closest('tr[tabindex]') && !el.matches('tr');
  const back = inDialog ? 'Close' : inRowControl || el?.closest('[data-detail]') || canGoBack ? 'Back' : null;
  if (back) hints.push({ glyph: 'Ⓑ', label: back });
  const main = actionHint('main', el);
  if (main) hints.push({ glyph: 'Ⓨ', label: main });
  const second = actionHint('second', el);
  if (second) hints.push({ glyph: 'Ⓧ', label: second });
  return hints;
}

/** The bar's text: "Ⓐ Select · Ⓑ Back · Ⓨ Play · Ⓧ Watch". */
export function hintText(hints: readonly Hint[]): string {
  return hints.map((h) => `${h.glyph} ${h.label}`).join(' · ');
}
