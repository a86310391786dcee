// The page as a test reads it: its visible text a moment after it stops changing, where the
// keyboard is (the focused element's tag and accessible name, and its box on the screen), and
// whether the engine offers the Gamepad API and what it answers without a pad.

import type { Report, TracePage } from './report';

/** How long the page must stay unchanged before its text is reported. */
export const SETTLE_MS = 150;

/** The name a test would read for a focused element: its label, else its text (first 200). */
export function accessibleName(element: Element, body: Element | null): string {
  if (element === body) return '';
  const value = (element as { value?: unknown }).value;
  return (
    element.getAttribute('aria-label') ||
    element.getAttribute('placeholder') ||
    element.getAttribute('title') ||
    (element.textContent || (typeof value === 'string' ? value : '') || '').trim().replace(/\s+/g, ' ').slice(0, 200)
  );
}

export function installPageText(page: TracePage, report: Report): void {
  const document = page.document;
  let timer = 0;
  const settled = () => {
    timer = 0;
    report('page-text', document.body ? document.body.innerText : '');
  };
  const changed = () => {
    if (!timer) timer = page.setTimeout(settled, SETTLE_MS);
  };
  new page.MutationObserver(changed).observe(document.documentElement, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true
  });
  changed();

  document.addEventListener(
    'focusin',
    (e) => {
      const target = e.target as Element;
      report('page-focus', `${target.tagName.toLowerCase()} ${accessibleName(target, document.body)}`);
      const box = target.getBoundingClientRect();
      report(
        'page-probe',
        JSON.stringify({
          left: box.left,
          top: box.top,
          width: box.width,
          height: box.height,
          screenX: page.screenX,
          screenY: page.screenY,
          ratio: page.devicePixelRatio
        })
      );
    },
    true
  );

  const navigator = page.navigator;
  const pads = typeof navigator.getGamepads === 'function' ? navigator.getGamepads() : undefined;
  report(
    'page-probe',
    JSON.stringify({
      getGamepads: typeof navigator.getGamepads,
      answer: Object.prototype.toString.call(pads),
      isArray: Array.isArray(pads),
      length: pads ? pads.length : -1
    })
  );
}
