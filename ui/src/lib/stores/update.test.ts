import { describe, expect, it, vi } from 'vitest';
import type { ShellUpdate } from '$lib/bridge/shell';
import { UpdateStore } from './update.svelte';

function inShell(answer: () => Promise<ShellUpdate>) {
  const checkUpdate = vi.fn(answer);
  return { store: new UpdateStore({ inShell: true, appVersion: () => '0.1.0', checkUpdate }), checkUpdate };
}

const offered: ShellUpdate = {
  available: true, version: '0.2.0', currentVersion: '0.1.2', notes: 'Faster scans.', date: '2026-06-01 10:00:00',
  downloadAndInstall: async () => {}
};

describe('updateStore.check', () => {
  it('answers "no update" outside the shell without asking anyone', async () => {
    const checkUpdate = vi.fn();
    const store = new UpdateStore({ inShell: false, appVersion: () => '9.9.9', checkUpdate });
    expect(await store.check()).toBe(false);
    expect(checkUpdate).not.toHaveBeenCalled();
    expect(store.info).toEqual({ available: false, version: null, currentVersion: __TW_VERSION__, notes: null, date: null });
    expect(store.lastResult).toBe('none');
    expect(store.lastCheckedAt).not.toBeNull();
    expect(store.showModal).toBe(false);
  });

  it('keeps an offered update and opens the dialog unless the check is silent', async () => {
    const loud = inShell(async () => offered);
    expect(await loud.store.check()).toBe(true);
    expect(loud.store.info).toEqual({ available: true, version: '0.2.0', currentVersion: '0.1.2', notes: 'Faster scans.', date: '2026-06-01 10:00:00' });
    expect(loud.store.pending).toBe(offered);
    expect(loud.store.lastResult).toBe('available');
    expect(loud.store.showModal).toBe(true);

    const silent = inShell(async () => ({ available: true, version: '0.2.0' }));
    expect(await silent.store.check(true)).toBe(true);
    expect(silent.store.showModal).toBe(false);
    // Without the updater's own idea of the running version, the shell's is used.
    expect(silent.store.info).toMatchObject({ currentVersion: '0.1.0', notes: null, date: null });
    silent.store.open();
    expect(silent.store.showModal).toBe(true);
    silent.store.close();
    expect(silent.store.showModal).toBe(false);
  });

  it('forgets an earlier offer when a later check finds none, and open() then does nothing', async () => {
    const answers: ShellUpdate[] = [offered, { available: false }];
    const { store } = inShell(async () => answers.shift()!);
    await store.check(true);
    expect(await store.check(true)).toBe(false);
    expect(store.pending).toBeNull();
    expect(store.info).toEqual({ available: false, version: null, currentVersion: '0.1.0', notes: null, date: null });
    store.open();
    expect(store.showModal).toBe(false);
  });

  it('learns from the answer whether this build can be updated at all', async () => {
    const answers: ShellUpdate[] = [{ available: false, configured: false }, { available: false }];
    const { store } = inShell(async () => answers.shift()!);
    expect(store.configured).toBeNull();
    await store.check(true);
    expect(store.configured).toBe(false);
    await store.check(true);
    expect(store.configured).toBe(true);
  });

  it('records a failed check and always ends "checking"', async () => {
    let release!: () => void;
    const { store } = inShell(() => new Promise((_, reject) => (release = () => reject('Update endpoint unreachable'))));
    const running = store.check();
    expect(store.checking).toBe(true);
    release();
    expect(await running).toBe(false);
    expect(store.checking).toBe(false);
    expect(store.error).toBe('Update endpoint unreachable');
    expect(store.lastResult).toBe('error');
    expect(store.showModal).toBe(false);

    // The next check clears the old error.
    const next = inShell(async () => ({ available: false }));
    next.store.error = 'old';
    await next.store.check();
    expect(next.store.error).toBeNull();
  });
});
