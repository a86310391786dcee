import { describe, expect, it } from 'vitest';
import { controllerLayoutOn } from './controllerLayout';

describe('controllerLayoutOn', () => {
  it.each([
    ['automatic', true, true],
    ['automatic', false, false],
    ['on', false, true],
    ['off', true, false],
    [undefined, true, true], // before the configuration is in, Game Mode alone decides
    [undefined, false, false]
  ] as const)('%s in Game Mode %s → %s', (setting, gameMode, on) => {
    expect(controllerLayoutOn(setting, gameMode)).toBe(on);
  });
});
