import { describe, expect, it } from 'vitest';
import { stackRight } from './keepClear.svelte';

describe('stackRight', () => {
  it.each([
    ['no area: the usual corner', 1280, [], 18],
    // The Servers detail column at 1080 px: the stack moves to its left, with a gap.
    ['an area under the corner', 1080, [{ left: 712, right: 1042 }], 1080 - 712 + 9],
    ['an area clear of the corner', 1280, [{ left: 300, right: 600 }], 18],
    ['an empty (unlaid) area counts for nothing', 1280, [{ left: 0, right: 0 }], 18]
  ])('%s', (_name, width, areas, want) => {
    expect(stackRight(width, 360, areas)).toBe(want);
  });
});
