import { describe, expect, it } from 'vitest';
import { keyStep, nearestBox, pageRows, stepIndex, type Box, type Step } from './steps';

describe('stepIndex', () => {
  const down: Step = { kind: 'move', by: 1 };
  const up: Step = { kind: 'move', by: -1 };
  it.each([
    ['down from the middle', 3, 10, down, 4],
    ['down at the end stays', 9, 10, down, 9],
    ['up at the start stays', 0, 10, up, 0],
    ['a page down', 2, 10, { kind: 'page', by: 1 } as Step, 6],
    ['a page down stops at the last row', 8, 10, { kind: 'page', by: 1 } as Step, 9],
    ['a page up stops at the first row', 2, 10, { kind: 'page', by: -1 } as Step, 0],
    ['home', 7, 10, { kind: 'edge', to: 'start' } as Step, 0],
    ['end', 1, 10, { kind: 'edge', to: 'end' } as Step, 9],
    // The list shrank under the focus (a filter): the step starts from the last row there is.
    ['an index past a shrunk list', 40, 5, up, 3],
    ['a single row', 0, 1, down, 0]
  ])('%s', (_name, index, count, step, want) => {
    expect(stepIndex(index, count, step, 4)).toBe(want);
  });

  it('gives nothing for an empty list, and a page of at least one row', () => {
    expect(stepIndex(0, 0, { kind: 'move', by: 1 }, 4)).toBeNull();
    expect(stepIndex(0, 10, { kind: 'page', by: 1 }, 0)).toBe(1);
  });
});

describe('keyStep and pageRows', () => {
  it('maps the list keys and nothing else', () => {
    expect(['ArrowDown', 'ArrowUp', 'PageDown', 'PageUp', 'Home', 'End'].map(keyStep)).toEqual([
      { kind: 'move', by: 1 },
      { kind: 'move', by: -1 },
      { kind: 'page', by: 1 },
      { kind: 'page', by: -1 },
      { kind: 'edge', to: 'start' },
      { kind: 'edge', to: 'end' }
    ]);
    expect(['ArrowLeft', 'Enter', 'a', ' '].map(keyStep)).toEqual([null, null, null, null]);
  });

  it('keeps one row of context per page', () => {
    expect(pageRows(600, 50)).toBe(11);
    expect(pageRows(40, 50)).toBe(1);
    expect(pageRows(600, 0)).toBe(1);
  });
});

describe('nearestBox', () => {
  const box = (left: number, top: number, width = 100, height = 30): Box => ({ left, top, width, height });
  // A form: a search box over a row of three drop-downs, and a list below.
  const search = box(0, 0, 300);
  const maps = box(0, 50);
  const platform = box(110, 50);
  const mods = box(220, 50);
  const list = box(0, 100, 600, 300);
  const all = [search, maps, platform, mods, list];

  it.each([
    ['down from the search box reaches the drop-down in line below it', search, 'down', maps],
    ['right along a row', maps, 'right', platform],
    ['left along a row', mods, 'left', platform],
    ['down from a drop-down reaches the list', platform, 'down', list],
    ['up from the list reaches what lies in line above', list, 'up', maps]
  ] as const)('%s', (_name, from, direction, want) => {
    expect(nearestBox(from, all.filter((b) => b !== from), direction)).toBe(all.filter((b) => b !== from).indexOf(want));
  });

  it('prefers the neighbour in line to a closer one off to the side', () => {
    const from = box(0, 0);
    const inLine = box(0, 200);
    const aside = box(400, 40);
    expect(nearestBox(from, [aside, inLine], 'down')).toBe(1);
  });

  it('finds nothing past the edge', () => {
    expect(nearestBox(search, [maps, platform, mods, list], 'up')).toBe(-1);
    expect(nearestBox(mods, [search, maps, platform], 'right')).toBe(-1);
  });
});
