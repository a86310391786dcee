import { describe, expect, it } from 'vitest';
import { installShell, type ShellPage } from './install';
import type { ShellSettings } from './types';

// A page with the window's message handler and a fetch that records its paths: enough to see
// which transport the shell went to and what reached it.
function page() {
  const posted: Record<string, unknown>[] = [];
  const fetched: string[] = [];
  const target = {
    webkit: {
      messageHandlers: {
        // Records the calls, not the transport's standing wait for pushes; nothing is answered.
        twShell: {
          postMessage: (m: string) => {
            const message = JSON.parse(m);
            if (message.op !== 'next') posted.push(message);
            return new Promise(() => {});
          }
        }
      }
    },
    location: { search: '', pathname: '/', hash: '' },
    sessionStorage: { getItem: () => null, setItem: () => {} },
    async fetch(path: string) {
      fetched.push(path);
      return { ok: true, status: 200, json: async () => ({ ok: true, result: null }) };
    }
  } as unknown as ShellPage;
  return { target, posted, fetched };
}

const windowSettings: ShellSettings = { version: '1.2.3', transport: 'window', handler: 'twShell' };
const loopbackSettings: ShellSettings = { version: '1.2.3', transport: 'loopback', host: 'devhost', browserWindow: false };

describe('the shell', () => {
  it('is defined once, frozen and read-only, over the transport the settings name', async () => {
    for (const [settings, posts, fetches] of [
      [windowSettings, 1, 0],
      [loopbackSettings, 0, 1]
    ] as const) {
      const { target, posted, fetched } = page();
      installShell(target, settings);
      const shell = target.__TW_SHELL__!;
      installShell(target, { ...settings, version: '9.9.9' });
      expect(target.__TW_SHELL__).toBe(shell);
      expect(shell.version).toBe('1.2.3');
      expect(shell.gameMode).toBe(false); // an older program's settings have no such field
      expect(Object.isFrozen(shell)).toBe(true);
      expect(() => {
        (target as { __TW_SHELL__?: unknown }).__TW_SHELL__ = {};
      }).toThrow(TypeError);
      void shell.invoke('get_app_state');
      await Promise.resolve();
      expect([posted.length, fetched.length]).toEqual([posts, fetches]);
    }
  });

  it('says Game Mode only when the settings say it, as a boolean', () => {
    for (const [gameMode, seen] of [
      [true, true],
      [false, false],
      ['yes', false]
    ] as const) {
      const { target } = page();
      installShell(target, { ...windowSettings, gameMode } as ShellSettings);
      expect(target.__TW_SHELL__!.gameMode).toBe(seen);
    }
  });

  it('hands the transport text, whatever the page passes', () => {
    const { target, posted } = page();
    installShell(target, windowSettings);
    const shell = target.__TW_SHELL__! as unknown as Record<string, (...args: unknown[]) => unknown>;
    shell.invoke(42);
    shell.pickFolder();
    shell.message({ toString: () => 'Done' });
    shell.openExternal(null);
    shell.windowControl(undefined);
    expect(posted.map(({ op, command, title, text, url, action }) => ({ op, command, title, text, url, action }))).toEqual([
      { op: 'invoke', command: '42' },
      { op: 'pickFolder', title: '' },
      { op: 'message', text: 'Done' },
      { op: 'openExternal', url: 'null' },
      { op: 'window', action: 'undefined' }
    ]);
  });
});
