import { describe, expect, it, vi } from 'vitest';
import type { LocalMod, VerifyProgress, VerifyResult } from '$lib/bridge/types';
import { formatBytes } from '$lib/format';
import { verifyPercent, verifyProgressText } from './mods';
import { CANCELLED, VerifyRunner } from './verify.svelte';

const mod = (guid: string, name: string) => ({ guid, name }) as LocalMod;
const clean = (guid: string): VerifyResult => ({ guid, ok: true, checkedFiles: 1, badFiles: [], detail: '1 file(s) verified clean.' });

// A native side whose verify_mod waits until the test ends it (or a cancel does).
function nativeSide() {
  const pending = new Map<string, { resolve: (r: VerifyResult) => void; reject: (e: string) => void }>();
  let emit: (p: VerifyProgress) => void = () => {};
  const deps = {
    verifyMod: vi.fn((guid: string) => new Promise<VerifyResult>((resolve, reject) => pending.set(guid.toUpperCase(), { resolve, reject }))),
    cancelVerify: vi.fn(async (guid: string) => {
      pending.get(guid.toUpperCase())?.reject(CANCELLED); // the native side ignores letter case
      return true;
    }),
    listen: (_event: string, handler: (p: VerifyProgress) => void) => {
      emit = handler;
      return () => {};
    },
    toast: vi.fn()
  };
  return { deps, pending, emit: (p: VerifyProgress) => emit(p) };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('VerifyRunner', () => {
  it('shows progress on the running row only and ends with the result toast', async () => {
    const n = nativeSide();
    const runner = new VerifyRunner(n.deps);
    runner.attach();
    const done = runner.verify(mod('abc', 'WCS'));
    n.emit({ guid: 'ABC', filesDone: 1, filesTotal: 4, bytesDone: 10, bytesTotal: 40 });
    n.emit({ guid: 'OTHER', filesDone: 1, filesTotal: 1, bytesDone: 1, bytesTotal: 1 });
    expect(runner.running).toEqual({ ABC: { guid: 'ABC', filesDone: 1, filesTotal: 4, bytesDone: 10, bytesTotal: 40 } });
    n.pending.get('ABC')!.resolve(clean('abc'));
    await done;
    expect(runner.running).toEqual({});
    expect(n.deps.toast).toHaveBeenCalledWith('ok', 'WCS verified', expect.any(String));
  });

  it('"Verify all" goes one mod after another and a cancel stops the rest', async () => {
    const n = nativeSide();
    const runner = new VerifyRunner(n.deps);
    const all = runner.verifyAll([mod('a', 'A'), mod('b', 'B'), mod('c', 'C')]);
    await tick();
    expect(n.deps.verifyMod.mock.calls.map((c) => c[0])).toEqual(['a']);
    expect(runner.all).toEqual({ index: 1, total: 3, name: 'A' });
    n.pending.get('A')!.resolve(clean('a'));
    await tick();
    expect(runner.all).toEqual({ index: 2, total: 3, name: 'B' });
    await runner.cancelAll();
    await all;
    expect(n.deps.verifyMod.mock.calls.map((c) => c[0])).toEqual(['a', 'b']);
    expect(runner.all).toBeNull();
    expect(n.deps.toast.mock.calls).toEqual([['info', CANCELLED, 'B']]);
  });
});

describe('progress text', () => {
  it.each([
    [{}, 'reading manifests…', 0],
    [{ filesDone: 2, filesTotal: 8, bytesDone: 512 * 1024 * 1024, bytesTotal: 1024 * 1024 * 1024 }, '2 / 8 files · 512 MB / 1.0 GB', 50],
    [{ filesDone: 1, filesTotal: 2, bytesDone: 0, bytesTotal: 0 }, `1 / 2 files · ${formatBytes(0)} / ${formatBytes(0)}`, 50]
  ])('%o', (p, text, percent) => {
    expect(verifyProgressText(p)).toBe(text);
    expect(verifyPercent(p)).toBe(percent);
  });
});
