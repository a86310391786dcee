import { describe, expect, it } from 'vitest';
import type { KeyboardRequest } from './bridge/commands';
import { isTextField, screenRect, SteamKeyboard } from './steamKeyboard';

// Just enough of a document for focus to move between elements.
function element(tagName: string, attrs: Record<string, string> = {}, rect = { left: 0, top: 0, width: 100, height: 40 }) {
  return {
    tagName,
    readOnly: 'readonly' in attrs,
    disabled: 'disabled' in attrs,
    getAttribute: (name: string) => attrs[name] ?? null,
    getBoundingClientRect: () => rect
  } as unknown as Element;
}

function fakeDocument() {
  const listeners: Record<string, ((e: FocusEvent) => void)[]> = {};
  const doc = {
    activeElement: null as Element | null,
    addEventListener: (type: string, fn: (e: FocusEvent) => void) => (listeners[type] ??= []).push(fn),
    removeEventListener: (type: string, fn: (e: FocusEvent) => void) => {
      listeners[type] = (listeners[type] ?? []).filter((f) => f !== fn);
    }
  };
  const fire = (type: string, target: Element | null) => listeners[type]?.forEach((fn) => fn({ target } as unknown as FocusEvent));
  const focus = (el: Element | null) => {
    if (doc.activeElement) fire('focusout', doc.activeElement);
    doc.activeElement = el;
    if (el) fire('focusin', el);
  };
  return { doc: doc as unknown as Document, focus };
}

describe('Steam keyboard', () => {
  it('tells text fields from other controls', () => {
    const cases: [Element, boolean][] = [
      [element('INPUT'), true],
      [element('INPUT', { type: 'search' }), true],
      [element('INPUT', { type: 'Password' }), true],
      [element('TEXTAREA'), true],
      [element('INPUT', { type: 'checkbox' }), false],
      [element('INPUT', { type: 'range' }), false],
      [element('INPUT', { readonly: '' }), false],
      [element('INPUT', { disabled: '' }), false],
      [element('BUTTON'), false]
    ];
    for (const [el, text] of cases) expect(isTextField(el), JSON.stringify(el)).toBe(text);
    expect(isTextField(null)).toBe(false);
  });

  it('gives the rectangle in screen pixels: the window offset added, scaled by the pixel ratio', () => {
    const field = element('INPUT', {}, { left: 10.4, top: 20, width: 300, height: 44.2 });
    expect(screenRect(field, { screenX: 0, screenY: 0, devicePixelRatio: 1 })).toEqual({ x: 10, y: 20, width: 300, height: 44 });
    expect(screenRect(field, { screenX: 100, screenY: 50, devicePixelRatio: 2 })).toEqual({ x: 221, y: 140, width: 600, height: 88 });
    expect(screenRect(field, { screenX: 0, screenY: 0, devicePixelRatio: 0 }).width).toBe(300);
  });

  it('opens over a focused field, closes when it is left, and opens again on request', () => {
    const sent: KeyboardRequest[] = [];
    const { doc, focus } = fakeDocument();
    const search = element('INPUT', { type: 'search' }, { left: 240, top: 90, width: 400, height: 44 });
    const button = element('BUTTON');
    const keyboard = new SteamKeyboard({
      steamKeyboard: async (req) => void sent.push(req),
      doc,
      view: { screenX: 0, screenY: 0, devicePixelRatio: 1 }
    });
    keyboard.start();
    focus(button);
    expect(sent).toEqual([]);
    focus(search);
    focus(button);
    expect(sent).toEqual([{ open: true, x: 240, y: 90, width: 400, height: 44 }, { open: false }]);

    sent.length = 0;
    expect(keyboard.openForFocused()).toBe(false); // on a button
    focus(search);
    expect(keyboard.openForFocused()).toBe(true);
    expect(sent.map((r) => r.open)).toEqual([true, true]);
    keyboard.stop(); // the keyboard does not outlive the layout
    expect(sent.at(-1)).toEqual({ open: false });
    sent.length = 0;
    focus(button);
    focus(search);
    expect(sent).toEqual([]);
  });
});
