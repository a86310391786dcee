import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TwShell } from './shell';

// The client decides once, when it loads, whether a shell is there: load it afresh per case.
async function loadClient(shell?: Partial<TwShell>) {
  vi.resetModules();
  vi.stubGlobal('window', shell ? { __TW_SHELL__: shell } : {});
  return import('./client');
}

afterEach(() => vi.unstubAllGlobals());

describe('inside the shell', () => {
  it('sends commands, events and window actions to the shell object', async () => {
    const unlisten = vi.fn();
    const shell = {
      version: '0.1.0',
      invoke: vi.fn(async () => ({ version: '0.1.0' })),
      listen: vi.fn(() => unlisten),
      windowControl: vi.fn(async () => {})
    };
    const client = await loadClient(shell);
    expect(client.inShell).toBe(true);
    await expect(client.invoke('get_app_state')).resolves.toEqual({ version: '0.1.0' });
    expect(shell.invoke).toHaveBeenCalledWith('get_app_state', undefined);

    const handler = vi.fn();
    const stop = client.listen('deep-link', handler);
    const forward = (shell.listen.mock.calls[0] as unknown as [string, (p: unknown) => void])[1];
    forward({ url: 'reforger://join/x:1' });
    expect(handler).toHaveBeenCalledWith({ url: 'reforger://join/x:1' });
    stop();
    expect(unlisten).toHaveBeenCalled();

    for (const action of ['minimize', 'maximize', 'hide', 'show', 'close', 'anything']) await client.windowControl(action);
    expect(shell.windowControl.mock.calls.map((c) => (c as unknown[])[0])).toEqual([
      'minimize', 'toggleMaximize', 'hide', 'show', 'close', 'close'
    ]);
  });

  it('passes a command failure on as the error string', async () => {
    const client = await loadClient({ invoke: async () => Promise.reject('Unknown command: get_profiles') });
    await expect(client.invoke('get_profiles')).rejects.toBe('Unknown command: get_profiles');
  });
});

describe('outside the shell', () => {
  it('answers from the stand-in, and events and window actions do nothing', async () => {
    const client = await loadClient();
    expect(client.inShell).toBe(false);
    const state = await client.invoke<{ version: string }>('get_app_state');
    expect(state.version).toBe(__TW_VERSION__);
    expect(client.listen('deep-link', () => {})).toBeTypeOf('function');
    await expect(client.windowControl('close')).resolves.toBeUndefined();
    await expect(client.pickFolder('Choose')).resolves.toBeNull();
  });
});

describe('copyText', () => {
  it('goes to the shell inside it, to the browser outside it, and says when nothing takes the text', async () => {
    const copyText = vi.fn(async () => {});
    await (await loadClient({ copyText })).copyText('ABC123');
    expect(copyText).toHaveBeenCalledWith('ABC123');

    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    await (await loadClient()).copyText('xyz');
    expect(writeText).toHaveBeenCalledWith('xyz');

    vi.stubGlobal('navigator', { clipboard: { writeText: async () => Promise.reject(new Error('Document is not focused.')) } });
    await expect((await loadClient()).copyText('xyz')).rejects.toBe('Cannot copy (Document is not focused.)');
    vi.stubGlobal('navigator', {});
    await expect((await loadClient()).copyText('xyz')).rejects.toBe('Cannot copy (this browser offers no clipboard to the page)');
  });
});

describe('errorMessage', () => {
  it('shows an Error by its message and anything else as text', async () => {
    const { errorMessage } = await loadClient();
    expect(errorMessage(new Error('Send failed (reset)'))).toBe('Send failed (reset)');
    expect(errorMessage('Profile not found.')).toBe('Profile not found.');
    expect(errorMessage(42)).toBe('42');
  });
});

describe("the page's own dialogs", () => {
  it('take the folder picker, message and confirm from the window while registered, and give them back', async () => {
    const shell = {
      gameMode: true,
      pickFolder: vi.fn(async () => '/native'),
      confirm: vi.fn(async () => false),
      message: vi.fn(async () => {}),
      windowControl: vi.fn(async () => {})
    };
    const client = await loadClient(shell);
    expect(client.gameMode).toBe(true);
    const page = {
      pickFolder: vi.fn(async () => '/home/deck/Games'),
      confirm: vi.fn(async () => true),
      message: vi.fn(async () => {})
    };
    client.usePageDialogs(page);
    expect(await client.pickFolder('Choose addon storage folder')).toBe('/home/deck/Games');
    expect(await client.confirmText('Sure?')).toBe(true);
    await client.messageText('Done');
    expect(page.message).toHaveBeenCalledWith('Done');
    expect([shell.pickFolder, shell.confirm, shell.message].map((f) => f.mock.calls.length)).toEqual([0, 0, 0]);

    client.usePageDialogs(null);
    expect(await client.pickFolder('x')).toBe('/native');
    expect(await client.confirmText('Sure?')).toBe(false);
    await client.windowControl('fullscreen');
    expect(shell.windowControl).toHaveBeenCalledWith('fullscreen');
  });
});
