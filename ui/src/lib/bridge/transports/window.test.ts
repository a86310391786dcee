import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ShellDownloadEvent, ShellUpdate } from '../shell';
import { createWindowTransport, type Delivery } from './window';

// One document of the window: a stand-in for the web view's message handler that keeps what the
// page posts, and the native side's way back in.
function windowDocument(postMessage?: (message: string) => void) {
  const posted: Record<string, unknown>[] = [];
  const page: { webkit: { messageHandlers: Record<string, { postMessage(m: string): void }> } } = {
    webkit: { messageHandlers: { twShell: { postMessage: postMessage ?? ((m) => void posted.push(JSON.parse(m))) } } }
  };
  const transport = createWindowTransport(page, 'twShell');
  const deliver = (message: Delivery) => (page as unknown as { __TW_SHELL_DELIVER__(m: Delivery): void }).__TW_SHELL_DELIVER__(message);
  const lastId = () => posted[posted.length - 1].id as string;
  return { page, posted, transport, deliver, lastId };
}

// Whether a promise has settled once every pending callback has run.
async function hasSettled(promise: Promise<unknown>): Promise<boolean> {
  let settled = false;
  promise.then(() => (settled = true), () => (settled = true));
  await new Promise((resolve) => setTimeout(resolve, 0));
  return settled;
}

afterEach(() => vi.restoreAllMocks());

describe('the window transport', () => {
  it('posts every call with its operation and an id numbered within the document session', () => {
    const { transport, posted } = windowDocument();
    const calls: [() => unknown, Record<string, unknown>][] = [
      [() => transport.invoke('get_app_state'), { op: 'invoke', command: 'get_app_state', args: null }],
      [() => transport.invoke('verify_mod', { guid: '5AB', dropped: undefined }), { op: 'invoke', command: 'verify_mod', args: { guid: '5AB' } }],
      [() => transport.windowControl('startDragging'), { op: 'window', action: 'startDragging' }],
      [() => transport.pickFolder('Library folder'), { op: 'pickFolder', title: 'Library folder' }],
      [() => transport.message('Done'), { op: 'message', text: 'Done' }],
      [() => transport.confirm('Move?'), { op: 'confirm', text: 'Move?' }],
      [() => transport.openExternal('https://example.com/'), { op: 'openExternal', url: 'https://example.com/' }],
      [() => transport.copyText('TW1abc'), { op: 'copyText', text: 'TW1abc' }],
      [() => transport.restart(), { op: 'restart' }],
      [() => transport.checkUpdate(), { op: 'checkUpdate' }]
    ];
    for (const [call] of calls) call();
    const session = String(posted[0].id).split(':')[0];
    expect(session.length).toBeGreaterThanOrEqual(8);
    expect(posted).toEqual(calls.map(([, message], i) => ({ ...message, id: `${session}:${i + 1}` })));
  });

  it('settles each call with its answer, or rejects it with the error as text', async () => {
    const { transport, posted, deliver } = windowDocument();
    const state = transport.invoke('get_app_state');
    const missing = transport.invoke('verify_mod', { guid: '5AB' });
    const numbered = transport.invoke('x');
    deliver({ id: posted[0].id as string, ok: true, value: { version: '0.1.0' } });
    deliver({ id: posted[0].id as string, ok: false, error: 'too late' }); // settled already
    deliver({ id: posted[1].id as string, ok: false, error: 'Mod not found' });
    deliver({ id: posted[2].id as string, ok: false, error: 42 });
    deliver({ id: 'nobody:1', ok: true, value: null });
    await expect(state).resolves.toEqual({ version: '0.1.0' });
    await expect(missing).rejects.toBe('Mod not found');
    await expect(numbered).rejects.toBe('42');
  });

  it('leaves a call of the next document alone when the answer was meant for the previous one', async () => {
    const previous = windowDocument();
    const next = windowDocument();
    previous.transport.invoke('get_app_state');
    const waiting = next.transport.invoke('get_app_state');
    expect(next.posted[0].id).not.toBe(previous.posted[0].id);
    next.deliver({ id: previous.posted[0].id as string, ok: true, value: 'stale' });
    expect(await hasSettled(waiting)).toBe(false);
    next.deliver({ id: next.posted[0].id as string, ok: true, value: 'fresh' });
    await expect(waiting).resolves.toBe('fresh');
  });

  it('rejects a call that cannot be posted, with the reason as text', async () => {
    const { transport } = windowDocument(() => {
      throw new Error('The handler is gone');
    });
    await expect(transport.invoke('get_app_state')).rejects.toBe('The handler is gone');
  });

  it('tells the window once per event name, and gives each event to every listener until it unlistens', () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { transport, posted, deliver } = windowDocument();
    const seen: string[] = [];
    const stop = transport.listen('deep-link', (p) => seen.push((p as { url: string }).url));
    transport.listen('deep-link', () => {
      throw new Error('a broken listener');
    });
    transport.listen('deep-link', (p) => seen.push('again ' + (p as { url: string }).url));
    expect(posted).toEqual([{ op: 'listen', event: 'deep-link' }]);

    deliver({ event: 'deep-link', payload: { url: 'reforger://join/1.2.3.4:2001' } });
    stop();
    deliver({ event: 'deep-link', payload: { url: 'reforger://x' } });
    deliver({ event: 'migrate-progress', payload: {} });
    expect(seen).toEqual(['reforger://join/1.2.3.4:2001', 'again reforger://join/1.2.3.4:2001', 'again reforger://x']);
    expect(errors).toHaveBeenCalledTimes(2);
  });

  it('offers the download only with an available update, and passes its steps on until it finishes', async () => {
    const { transport, posted, deliver, lastId } = windowDocument();
    const none = transport.checkUpdate();
    deliver({ id: lastId(), ok: true, value: { available: false } });
    expect((await none).downloadAndInstall).toBeUndefined();

    const offered = transport.checkUpdate();
    deliver({ id: lastId(), ok: true, value: { available: true, version: '9.0.0' } });
    const update: ShellUpdate = await offered;
    expect(update).toMatchObject({ available: true, version: '9.0.0' });

    const steps: ShellDownloadEvent[] = [];
    const installing = update.downloadAndInstall!((step) => steps.push(step));
    expect(posted[posted.length - 1]).toEqual({ op: 'installUpdate', id: lastId() });
    deliver({ id: lastId(), progress: { event: 'Started', data: { contentLength: 10 } } });
    deliver({ id: lastId(), progress: { event: 'Finished' } });
    expect(await hasSettled(installing)).toBe(false);
    deliver({ id: lastId(), ok: true, value: null });
    await expect(installing).resolves.toBeUndefined();
    expect(steps).toEqual([{ event: 'Started', data: { contentLength: 10 } }, { event: 'Finished' }]);
  });

  it("keeps its way back in out of page scripts' reach, and needs the window's handler", () => {
    const { page } = windowDocument();
    expect(() => {
      (page as unknown as Record<string, unknown>).__TW_SHELL_DELIVER__ = () => {};
    }).toThrow(TypeError);
    expect(() => createWindowTransport({}, 'twShell')).toThrow('The window offers no message handler "twShell"');
  });
});
