import { describe, expect, it } from 'vitest';
import { holdStep, IDLE, padFrame, stickDirection, type Hold, type PadSnapshot, type PadState } from './frame';
import { BUTTON } from './mapping';

/** A standard pad with the given buttons held and axes deflected. */
function pad(held: number[] = [], axes: number[] = [0, 0, 0, 0], values: Record<number, number> = {}): PadSnapshot {
  return {
    buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: held.includes(i), value: values[i] ?? (held.includes(i) ? 1 : 0) })),
    axes
  };
}

/** The times at which a direction held over these frames acts. */
function fires(frames: number[], muted = false): number[] {
  let hold: Hold | null = null;
  const out: number[] = [];
  for (const t of frames) {
    const r = holdStep(hold, 'down', t, muted);
    hold = r.hold;
    if (r.fire) out.push(t);
  }
  return out;
}

describe('holdStep: a held direction repeats first after 400 ms, then every 80 ms', () => {
  const every16 = (from: number, to: number) => Array.from({ length: Math.floor((to - from) / 16) + 1 }, (_, i) => from + i * 16);
  it.each([
    ['a tap acts once', [1000, 1016, 1032], [1000]],
    ['nothing before 400 ms', [1000, 1399.9], [1000]],
    ['at 400 ms, then each 80 ms', [1000, 1400, 1479, 1480, 1560, 1640], [1000, 1400, 1480, 1560, 1640]],
    // At 60 frames a second the repeats land on the first frame at or past each due time.
    ['on a 16 ms frame clock', every16(1000, 1600), [1000, 1400, 1480, 1560]],
    // A frame late by 300 ms acts once, not four times, and the pace goes on from there.
    ['a late frame acts once', [1000, 1400, 1780, 1800, 1840], [1000, 1400, 1780, 1800]]
  ])('%s', (_name, frames, want) => {
    expect(fires(frames)).toEqual(want);
  });

  it('a new direction is a new press; letting go ends the hold', () => {
    let r = holdStep(null, 'down', 0);
    r = holdStep(r.hold, 'down', 300);
    expect(r.fire).toBe(false);
    r = holdStep(r.hold, 'right', 350);
    expect(r).toMatchObject({ fire: true, hold: { direction: 'right', since: 350, next: 750 } });
    expect(holdStep(r.hold, null, 360)).toEqual({ hold: null, fire: false });
  });

  it('a hold that began while the pad was ignored stays silent', () => {
    expect(fires([0, 400, 480, 2000], true)).toEqual([]);
  });
});

describe('stickDirection', () => {
  it.each([
    ['at rest', 0, 0, null, null],
    ['a small deflection', 0.4, 0, null, null],
    ['past the threshold', 0.6, 0.1, null, 'right'],
    ['the larger axis wins', -0.55, 0.8, null, 'down'],
    ['up is negative', 0.1, -0.9, null, 'up'],
    // Once that way, it stays until it falls well back: a thumb resting near the edge does not flicker.
    ['kept while above the lower threshold', 0.35, 0, 'right', 'right'],
    ['let go under it', 0.25, 0, 'right', null],
    ['the slack is only for the same direction', -0.35, 0, 'right', null]
  ] as const)('%s', (_name, x, y, was, want) => {
    expect(stickDirection(x, y, was)).toBe(want);
  });
});

describe('padFrame', () => {
  /** Plays frames 16 ms apart and gives each frame's commands as short names. */
  function play(frames: PadSnapshot[], live: (i: number) => boolean = () => true): string[][] {
    let state: PadState = IDLE;
    return frames.map((f, i) => {
      const r = padFrame(state, f, 1000 + i * 16, live(i));
      state = r.state;
      return r.commands.map((c) => ('direction' in c ? `move ${c.direction}` : 'which' in c ? `action ${c.which}` : 'by' in c ? `${c.kind} ${c.by}` : c.kind));
    });
  }

  it('acts on the press of each button, not while it is held or on its release', () => {
    expect(play([pad(), pad([BUTTON.a]), pad([BUTTON.a]), pad(), pad([BUTTON.a])])).toEqual([[], ['activate'], [], [], ['activate']]);
  });

  it('maps the standard buttons', () => {
    const order = [BUTTON.a, BUTTON.b, BUTTON.y, BUTTON.x, BUTTON.l1, BUTTON.r1, BUTTON.l2, BUTTON.r2];
    expect(play(order.flatMap((b) => [pad([b]), pad()])).filter((c) => c.length > 0)).toEqual([
      ['activate'], ['back'], ['action main'], ['action second'], ['screen -1'], ['screen 1'], ['page -1'], ['page 1']
    ]);
  });

  it('reads analogue triggers by their value, and two buttons pressed in one frame both act', () => {
    expect(play([pad(), pad([], undefined, { [BUTTON.r2]: 0.7 }), pad([BUTTON.a, BUTTON.y])])).toEqual([[], ['page 1'], ['activate', 'action main']]);
  });

  it('moves by the D-pad and the left stick alike, the D-pad first when both are held', () => {
    expect(play([pad([BUTTON.down]), pad(), pad([], [-0.9, 0, 0, 0]), pad(), pad([BUTTON.up], [0.9, 0, 0, 0])])).toEqual([
      ['move down'], [], ['move left'], [], ['move up']
    ]);
  });

  it('does nothing while not live, and what was held meanwhile does not act afterwards', () => {
    // Frames 1–3 are ignored (the window lost the focus): A and Down pressed there stay silent after.
    const frames = [pad(), pad([BUTTON.a, BUTTON.down]), pad([BUTTON.a, BUTTON.down]), pad([BUTTON.a, BUTTON.down]), pad([BUTTON.a, BUTTON.down]), pad(), pad([BUTTON.a])];
    expect(play(frames, (i) => i < 1 || i > 3)).toEqual([[], [], [], [], [], [], ['activate']]);
  });

  it('scrolls with the right stick past its dead zone, and says when the pad was used', () => {
    const rest = padFrame(IDLE, pad([], [0, 0, 0.1, -0.15]), 0, true);
    expect(rest).toMatchObject({ scroll: { x: 0, y: 0 }, used: false, commands: [] });
    expect(padFrame(IDLE, pad([], [0, 0, 0, 0.6]), 0, true)).toMatchObject({ scroll: { x: 0, y: 0.6 }, used: true });
    expect(padFrame(IDLE, pad([BUTTON.b]), 0, true).used).toBe(true);
  });
});
