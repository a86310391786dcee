import { describe, expect, it } from 'vitest';
import { InputTracker } from './inputLatency';
import { installTraces } from './install';
import { StandInPad } from './pad';
import { accessibleName } from './pageText';
import type { TracePage, TraceSettings } from './report';

describe('the stand-in pad', () => {
  it('holds a button while its keypad key is down, announced with the first press', () => {
    const pad = new StandInPad();
    expect(pad.gamepads()).toEqual([null, null, null, null]);
    expect(pad.key('KeyA', true, false, 1)).toBeUndefined();
    expect(pad.key('Numpad5', true, false, 2)).toEqual({ connected: true, press: undefined }); // A: not timed
    expect(pad.key('Numpad2', true, false, 3)).toEqual({ connected: false, press: { what: 'pad-down', at: 3 } });
    const [held] = pad.gamepads();
    expect(held).toMatchObject({ connected: true, mapping: 'standard', index: 0, timestamp: 3 });
    expect(held!.buttons.map((b, i) => (b.pressed ? i : -1)).filter((i) => i >= 0)).toEqual([0, 13]);
    // A held key repeats; the button stays as it was and the repeat is not a new press.
    expect(pad.key('Numpad2', true, true, 4)).toEqual({ connected: false });
    expect(pad.gamepads()[0]!.timestamp).toBe(3);
    expect(pad.key('Numpad2', false, false, 5)).toEqual({ connected: false, press: undefined });
    expect(pad.gamepads()[0]!.buttons[13]).toEqual({ pressed: false, touched: false, value: 0 });
    expect(pad.gamepads()[0]!.buttons[0].pressed).toBe(true);
  });
});

describe('the input an update answers', () => {
  it('is the last key or click, once; the click that Enter makes on a button is not a second input', () => {
    const t = new InputTracker();
    expect(t.changed()).toBeNull();
    t.input({ type: 'keydown', key: 'Enter' }, 10);
    t.input({ type: 'click', detail: 0 }, 11);
    expect(t.changed()).toEqual({ what: 'Enter', at: 10 });
    expect(t.changed()).toBeNull();
    t.input({ type: 'keydown', key: 'Enter' }, 20);
    t.input({ type: 'click', detail: 1 }, 25); // a real click after it
    expect(t.changed()).toEqual({ what: 'click', at: 25 });
    t.input({ type: 'keydown', key: ' ' }, 30);
    expect(t.changed()).toEqual({ what: 'Space', at: 30 });
    t.input({ type: 'click', detail: 0 }, 40); // a click from a key other than Enter counts
    expect(t.changed()).toEqual({ what: 'click', at: 40 });
  });
});

describe('the focused element’s name', () => {
  const element = (attributes: Record<string, string>, textContent = '', value?: string) =>
    ({ getAttribute: (n: string) => attributes[n] ?? null, textContent, value }) as unknown as Element;
  it.each([
    ['the label first', element({ 'aria-label': 'Close', title: 'x' }, 'X'), 'Close'],
    ['then the placeholder', element({ placeholder: 'Search servers', title: 't' }), 'Search servers'],
    ['then the title', element({ 'aria-label': '', title: 'Refresh' }, 'R'), 'Refresh'],
    ['then its text, white space folded', element({}, '  Night\n\n Night  #0 '), 'Night Night #0'],
    ['then a field’s value', element({}, '', 'abc'), 'abc'],
    ['at most 200 characters', element({}, 'x'.repeat(300)), 'x'.repeat(200)]
  ])('%s', (_, e, name) => expect(accessibleName(e, null)).toBe(name));
  it('is empty for the body', () => {
    const body = element({}, 'all of the page');
    expect(accessibleName(body, body)).toBe('');
  });
});

// A page with just what the programs use: events in the order listeners were added, frames and
// timers at once, and changes to the document made by hand.
function fakePage() {
  const posted: { kind: string; text: string }[] = [];
  const observers: (() => void)[] = [];
  let clock = 100;
  class Navigator {}
  const document = Object.assign(new EventTarget(), {
    readyState: 'loading',
    documentElement: {},
    body: { innerText: 'Home' }
  });
  const page = Object.assign(new EventTarget(), {
    document,
    Navigator,
    navigator: new Navigator(),
    Event,
    MutationObserver: class {
      constructor(callback: () => void) {
        observers.push(callback);
      }
      observe() {}
    },
    performance: { now: () => clock, timeOrigin: 1_700_000_000_000 },
    requestAnimationFrame: (f: () => void) => f(),
    setTimeout: (f: () => void) => (f(), 1),
    screenX: 0,
    screenY: 0,
    devicePixelRatio: 1,
    webkit: { messageHandlers: { twTrace: { postMessage: (m: { kind: string; text: string }) => posted.push(m) } } }
  });
  const key = (type: string, code: string, key = code) =>
    page.dispatchEvent(Object.assign(new Event(type, { cancelable: true }), { code, key, repeat: false }));
  return {
    page: page as unknown as TracePage,
    posted,
    key,
    changed: () => observers.forEach((o) => o()),
    focus: () => {
      const event = new Event('focusin');
      const button = {
        tagName: 'BUTTON',
        textContent: ' Play ',
        getAttribute: () => null,
        getBoundingClientRect: () => ({ left: 10, top: 20, width: 80, height: 30 })
      };
      Object.defineProperty(event, 'target', { value: button });
      document.dispatchEvent(event);
    },
    parsed: () => document.dispatchEvent(new Event('DOMContentLoaded')),
    tick: (ms: number) => (clock += ms)
  };
}

const settings = (on: Partial<TraceSettings>): TraceSettings => ({
  handler: 'twTrace',
  pageText: false,
  input: false,
  pad: false,
  startup: false,
  ...on
});

describe('the traces in a page', () => {
  it('time a D-pad press to the focus it moves; the keypad keys never reach the page or its key timing', () => {
    const p = fakePage();
    installTraces(p.page, settings({ input: true, pad: true }));
    p.parsed();
    p.key('keydown', 'Numpad2');
    p.changed(); // the page's answer to the pad, not to a key
    p.tick(12.5);
    p.focus();
    p.key('keyup', 'Numpad2');
    p.key('keydown', 'ArrowDown');
    p.changed();
    expect(p.posted).toEqual([
      { kind: 'input-to-frame', text: 'pad-down 12.5 1700000000.100000' },
      { kind: 'input-to-frame', text: 'ArrowDown 0.0 1700000000.112500' }
    ]);
  });

  it('report nothing of the pad without the input trace, and read the page only once it is parsed', () => {
    const p = fakePage();
    installTraces(p.page, settings({ pageText: true, pad: true }));
    expect(p.posted).toEqual([]);
    p.parsed();
    expect(p.posted.map((m) => m.kind)).toEqual(['page-text', 'page-probe']);
    expect(p.posted[0].text).toBe('Home');
    // The engine's Gamepad API as the page sees it: the stand-in's, before any press.
    expect(JSON.parse(p.posted[1].text)).toEqual({ getGamepads: 'function', answer: '[object Array]', isArray: true, length: 4 });
    p.posted.length = 0;
    p.key('keydown', 'Numpad8');
    p.focus();
    expect(p.posted.map((m) => m.kind)).toEqual(['page-focus', 'page-probe']);
    expect(p.posted[0].text).toBe('button Play');
    expect(JSON.parse(p.posted[1].text)).toEqual({ left: 10, top: 20, width: 80, height: 30, screenX: 0, screenY: 0, ratio: 1 });
  });
});
