import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ShellDownloadEvent, ShellUpdate } from '../shell';
import { createWindowTransport, type Delivery } from './window';

// One document of the window: a stand-in for the web view's message handler with replies. It
// keeps the calls the page posts with their replies, and the page's pending "next" messages,
// which the test answers with pushes.
// `postMessage` may stand in for the handler, with the stand-in's own as `record`.
function windowDocument(postMessage?: (message: string, record: (m: string) => Promise<unknown>) => unknown) {
  const posted: Record<string, unknown>[] = [];
  const replies = new Map<string, (text: unknown) => void>();
  const nexts: ((text: unknown) => void)[] = [];
  const record = (m: string) =>
    new Promise((resolve) => {
      const message = JSON.parse(m);
      if (message.op === 'next') return void nexts.push(resolve);
      posted.push(message);
      if (typeof message.id === 'string') replies.set(message.id, resolve);
      else resolve(undefined); // no answer, as the native side gives none
    });
  const handler = { postMessage: (m: string) => (postMessage ? postMessage(m, record) : record(m)) };
  const page = { webkit: { messageHandlers: { twShell: handler } } };
  const transport = createWindowTransport(page as never, 'twShell');
  const lastId = () => posted[posted.length - 1].id as string;
  // A call's reply: its answer as the native side writes it.
  const answer = (message: Delivery) => replies.get(message.id!)!(JSON.stringify(message));
  // The pending "next" answered with `messages`.
  const push = (...messages: Delivery[]) => {
    expect(nexts.length).toBe(1);
    nexts.shift()!(JSON.stringify(messages));
  };
  const reply = (id: string, text: unknown) => replies.get(id)!(text);
  return { page, posted, nexts, transport, answer, reply, push, lastId };
}

// Once every pending callback has run.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// Whether a promise has settled once every pending callback has run.
async function hasSettled(promise: Promise<unknown>): Promise<boolean> {
  let settled = false;
  promise.then(() => (settled = true), () => (settled = true));
  await settle();
  return settled;
}

async function offeredUpdate(doc: ReturnType<typeof windowDocument>): Promise<ShellUpdate> {
  const offered = doc.transport.checkUpdate();
  doc.answer({ id: doc.lastId(), ok: true, value: { available: true, version: '9.0.0' } });
  return offered;
}

afterEach(() => vi.restoreAllMocks());

describe('the window transport', () => {
  it('posts every call with its operation and an id numbered within the document session', () => {
    const { transport, posted, nexts } = windowDocument();
    expect(nexts.length).toBe(1); // waiting for pushes from the start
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
    expect(nexts.length).toBe(1);
  });

  it('settles each call with its answer, or rejects it with the error as text', async () => {
    const failing = { reject: (_: unknown) => {} };
    const { transport, posted, answer, reply } = windowDocument((m, record) => {
      if (JSON.parse(m).command === 'unserializable') return new Promise((_, reject) => (failing.reject = reject));
      return record(m);
    });
    const state = transport.invoke('get_app_state');
    const missing = transport.invoke('verify_mod', { guid: '5AB' });
    const numbered = transport.invoke('x');
    const silent = transport.invoke('y');
    const refused = transport.invoke('unserializable');
    answer({ id: posted[0].id as string, ok: true, value: { version: '0.1.0' } });
    answer({ id: posted[1].id as string, ok: false, error: 'Mod not found' });
    answer({ id: posted[2].id as string, ok: false, error: 42 });
    reply(posted[3].id as string, undefined); // a reply dropped by the native side
    failing.reject(new Error('The value cannot be sent'));
    await expect(state).resolves.toEqual({ version: '0.1.0' });
    await expect(missing).rejects.toBe('Mod not found');
    await expect(numbered).rejects.toBe('42');
    await expect(silent).rejects.toBe('The window gave no answer');
    await expect(refused).rejects.toBe('The value cannot be sent');
  });

  it('leaves a call of the next document alone when the answer was meant for the previous one', async () => {
    const previous = windowDocument();
    const next = windowDocument();
    const steps: ShellDownloadEvent[] = [];
    void (await offeredUpdate(previous)).downloadAndInstall!(() => {});
    const installing = (await offeredUpdate(next)).downloadAndInstall!((step) => steps.push(step));
    expect(next.lastId()).not.toBe(previous.lastId());
    // Both number their calls alike; only the session tells them apart.
    expect(next.lastId().split(':')[1]).toBe(previous.lastId().split(':')[1]);
    // A push never settles a call, and progress of the previous document's call is not this one's.
    next.push({ id: previous.lastId(), progress: { event: 'Finished' } }, { id: next.lastId(), ok: true, value: 'stale' });
    expect(await hasSettled(installing)).toBe(false);
    expect(steps).toEqual([]);
    next.answer({ id: next.lastId(), ok: true, value: null });
    await expect(installing).resolves.toBeUndefined();
  });

  it('rejects a call that cannot be posted, with the reason as text', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { transport } = windowDocument(() => {
      throw new Error('The handler is gone');
    });
    await expect(transport.invoke('get_app_state')).rejects.toBe('The handler is gone');
    expect(errors).toHaveBeenCalledWith('The handler is gone'); // the first "next" failed too, once
    expect(errors).toHaveBeenCalledTimes(1);
  });

  it('tells the window once per event name, and gives each event to every listener until it unlistens', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { transport, posted, push } = windowDocument();
    const seen: string[] = [];
    const stop = transport.listen('deep-link', (p) => seen.push((p as { url: string }).url));
    transport.listen('deep-link', () => {
      throw new Error('a broken listener');
    });
    transport.listen('deep-link', (p) => seen.push('again ' + (p as { url: string }).url));
    expect(posted).toEqual([{ op: 'listen', event: 'deep-link' }]);

    push({ event: 'deep-link', payload: { url: 'reforger://join/1.2.3.4:2001' } });
    await settle();
    stop();
    push({ event: 'deep-link', payload: { url: 'reforger://x' } }, { event: 'migrate-progress', payload: {} });
    await settle();
    expect(seen).toEqual(['reforger://join/1.2.3.4:2001', 'again reforger://join/1.2.3.4:2001', 'again reforger://x']);
    expect(errors).toHaveBeenCalledTimes(2);
  });

  it('hands on the pushes of each answer in order before asking again, and before a call answered after them settles', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { transport, nexts, push, answer, lastId } = windowDocument();
    const seen: unknown[] = [];
    transport.listen('a', (p) => seen.push(['a', p, nexts.length]));
    transport.listen('b', (p) => seen.push(['b', p, nexts.length]));
    const call = transport.invoke('finish').then((v) => seen.push(['answer', v]));
    // The native side answers the pending "next", then the call, back to back.
    push({ event: 'a', payload: 1 }, { event: 'b', payload: 2 }, { event: 'a', payload: 3 });
    answer({ id: lastId(), ok: true, value: 'done' });
    await call;
    // Each handler ran with no "next" posted yet, and all of them before the answer was seen.
    expect(seen).toEqual([['a', 1, 0], ['b', 2, 0], ['a', 3, 0], ['answer', 'done']]);
    expect(nexts.length).toBe(1);

    // Text that is no list is logged and skipped; the page keeps listening.
    nexts.shift()!('{not json');
    await settle();
    expect(errors).toHaveBeenCalledTimes(1);
    push({ event: 'b', payload: 4 });
    await settle();
    expect(seen[seen.length - 1]).toEqual(['b', 4, 0]);
    // No text at all: the window offers no pushes, and asking again would only spin.
    nexts.shift()!(undefined);
    await settle();
    expect(nexts.length).toBe(0);
  });

  it('offers the download only with an available update, and passes its steps on until it finishes', async () => {
    const doc = windowDocument();
    const { transport, posted, answer, push, lastId } = doc;
    const none = transport.checkUpdate();
    answer({ id: lastId(), ok: true, value: { available: false } });
    expect((await none).downloadAndInstall).toBeUndefined();

    const update = await offeredUpdate(doc);
    expect(update).toMatchObject({ available: true, version: '9.0.0' });

    const steps: ShellDownloadEvent[] = [];
    const installing = update.downloadAndInstall!((step) => steps.push(step));
    expect(posted[posted.length - 1]).toEqual({ op: 'installUpdate', id: lastId() });
    push({ id: lastId(), progress: { event: 'Started', data: { contentLength: 10 } } });
    await settle();
    push({ id: lastId(), progress: { event: 'Finished' } });
    expect(await hasSettled(installing)).toBe(false);
    answer({ id: lastId(), ok: true, value: null });
    await expect(installing).resolves.toBeUndefined();
    expect(steps).toEqual([{ event: 'Started', data: { contentLength: 10 } }, { event: 'Finished' }]);
  });

  it("keeps its way back in out of page scripts' reach, and needs the window's handler", () => {
    // Answers and pushes come only through the replies of the page's own messages: the
    // transport puts no receiver on the page for another script to call or replace.
    const { page } = windowDocument();
    expect(Reflect.ownKeys(page)).toEqual(['webkit']);
    expect(() => createWindowTransport({}, 'twShell')).toThrow('The window offers no message handler "twShell"');
  });
});
