// The pure rules of the focus model: where a step inside a list lands, which key means which
// step, and which of a set of boxes lies next in a direction. The keyboard and, later, a gamepad
// both speak in these commands; only the binding to keys or buttons differs.

export type Direction = 'up' | 'down' | 'left' | 'right';

/** A step inside a list: one row, a page of rows, or to either end. */
export type Step = { kind: 'move'; by: 1 | -1 } | { kind: 'page'; by: 1 | -1 } | { kind: 'edge'; to: 'start' | 'end' };

/** The row a step lands on in a list of `count` rows; null when the list is empty. Never wraps. */
export function stepIndex(index: number, count: number, step: Step, pageSize: number): number | null {
  if (count <= 0) return null;
  const from = Math.min(Math.max(index, 0), count - 1);
  const page = Math.max(1, Math.floor(pageSize));
  const to =
    step.kind === 'edge' ? (step.to === 'start' ? 0 : count - 1) : from + step.by * (step.kind === 'page' ? page : 1);
  return Math.min(Math.max(to, 0), count - 1);
}

/** The list step that a key stands for, or null for any other key. */
export function keyStep(key: string): Step | null {
  switch (key) {
    case 'ArrowDown':
      return { kind: 'move', by: 1 };
    case 'ArrowUp':
      return { kind: 'move', by: -1 };
    case 'PageDown':
      return { kind: 'page', by: 1 };
    case 'PageUp':
      return { kind: 'page', by: -1 };
    case 'Home':
      return { kind: 'edge', to: 'start' };
    case 'End':
      return { kind: 'edge', to: 'end' };
    default:
      return null;
  }
}

/** How many rows of `rowHeight` make one page in a viewport of `viewHeight`: one less than fit. */
export function pageRows(viewHeight: number, rowHeight: number): number {
  if (!(rowHeight > 0) || !(viewHeight > 0)) return 1;
  return Math.max(1, Math.floor(viewHeight / rowHeight) - 1);
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * The box that a move in `direction` from `from` reaches: among those lying wholly on that side
 * (past the edge it leaves by), the nearest, where distance across the direction counts more
 * than along it, so that a move goes to the neighbour in line rather than a closer one off to the
 * side. -1 when nothing lies that way.
 */
export function nearestBox(from: Box, boxes: readonly Box[], direction: Direction): number {
  const cx = from.left + from.width / 2;
  const cy = from.top + from.height / 2;
  let best = -1;
  let bestScore = Infinity;
  boxes.forEach((b, i) => {
    const bx = b.left + b.width / 2;
    const by = b.top + b.height / 2;
    let along: number;
    let across: number;
    // Half a pixel of slack: boxes that share an edge are still on that side.
    switch (direction) {
      case 'down':
        along = b.top - (from.top + from.height);
        across = overlapGap(from.left, from.width, b.left, b.width, cx, bx);
        break;
      case 'up':
        along = from.top - (b.top + b.height);
        across = overlapGap(from.left, from.width, b.left, b.width, cx, bx);
        break;
      case 'right':
        along = b.left - (from.left + from.width);
        across = overlapGap(from.top, from.height, b.top, b.height, cy, by);
        break;
      case 'left':
        along = from.left - (b.left + b.width);
        across = overlapGap(from.top, from.height, b.top, b.height, cy, by);
        break;
    }
    if (along < -0.5) return;
    const score = Math.max(along, 0) + across * 2;
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  });
  return best;
}

/** 0 when the two spans overlap across the direction of travel; else how far their centres lie apart. */
function overlapGap(aStart: number, aSize: number, bStart: number, bSize: number, aCentre: number, bCentre: number): number {
  const overlap = Math.min(aStart + aSize, bStart + bSize) - Math.max(aStart, bStart);
  return overlap > 0 ? 0 : Math.abs(aCentre - bCentre);
}
