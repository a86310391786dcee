// Parts of a screen that notifications must not cover (the Servers detail panel with its Play):
// the toast stack moves aside, to their left, while one is on screen.

class KeptClear {
  elements = $state.raw<readonly HTMLElement[]>([]);
}

export const keptClear = new KeptClear();

/** Svelte action: `<aside use:keepClear>`. */
export function keepClear(node: HTMLElement) {
  keptClear.elements = [...keptClear.elements, node];
  return {
    destroy() {
      keptClear.elements = keptClear.elements.filter((e) => e !== node);
    }
  };
}

/** Gap kept between the stack and the window's edge, or a kept-clear area. */
export const STACK_GAP = 18;

/**
 * The stack's distance from the window's right edge: its usual place, unless that would overlap
 * a kept-clear area across the window's width; then just left of the leftmost such area.
 */
export function stackRight(viewWidth: number, stackWidth: number, areas: readonly { left: number; right: number }[]): number {
  const usual = { left: viewWidth - STACK_GAP - stackWidth, right: viewWidth - STACK_GAP };
  const hit = areas.filter((a) => a.right > a.left && a.left < usual.right && a.right > usual.left);
  if (hit.length === 0) return STACK_GAP;
  const left = Math.min(...hit.map((a) => a.left));
  return Math.max(STACK_GAP, viewWidth - left + STACK_GAP / 2);
}
