// Plain checks for the browser tests: each failure says what was expected and what was seen, and
// goes through expect so that it shows as a step in the test's trace.

import { existsSync, readdirSync, readFileSync, realpathSync, statSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { expect } from '@playwright/test';

export function check(condition: unknown, message: string): asserts condition {
  expect(Boolean(condition), message).toBe(true);
}

/** Equal as JSON: key order and undefined members count as they would on the wire. */
export function equal<T>(actual: T, expected: T, what: string): void {
  expect(JSON.stringify(actual), what).toBe(JSON.stringify(expected));
}

/** Every file under `dir` whose bytes hold `text`. */
export function filesHolding(dir: string, text: string): string[] {
  const found: string[] = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    const st = statSync(path, { throwIfNoEntry: false });
    if (!st) continue;
    if (st.isDirectory()) found.push(...filesHolding(path, text));
    else if (st.isFile() && readFileSync(path).includes(text)) found.push(path);
  }
  return found;
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Polls `read` until it equals `expected` (or time runs out, then fails with the last value). */
export async function eventually<T>(read: () => Promise<T>, expected: T, what: string, timeoutMs = 8000): Promise<void> {
  const end = Date.now() + timeoutMs;
  let last: T = await read();
  while (JSON.stringify(last) !== JSON.stringify(expected)) {
    if (Date.now() > end) throw new Error(`${what}: expected ${JSON.stringify(expected)}, still ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 50));
    last = await read();
  }
}

/**
 * How the launcher writes a folder on the game's command line on Linux: Proton's Windows path of
 * the real folder (links resolved as far as the path exists), "Z:" and backslashes.
 */
export function protonPath(path: string): string {
  let head = resolve(path);
  const tail: string[] = [];
  while (!existsSync(head) && dirname(head) !== head) {
    tail.unshift(basename(head));
    head = dirname(head);
  }
  return 'Z:' + [realpathSync(head), ...tail].join('/').replace(/\//g, '\\');
}
