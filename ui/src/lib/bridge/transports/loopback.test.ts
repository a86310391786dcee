import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ShellDownloadEvent } from '../shell';
import { createLoopbackTransport, type LoopbackFeatures, type LoopbackPage } from './loopback';

type Answer = { status: number; body?: unknown } | Error;

// A stand-in for the browser around the page: fetch answers from a table by path, and every
// side effect (requests, the address, windows, storage, event streams) is recorded.
function browser(address: string, answers: Record<string, Answer> = {}, stored: string | null = null) {
  const url = new URL(address, 'http://127.0.0.1:8123');
  const log = {
    fetched: [] as { path: string; auth: string; body: string }[],
    exchanges: [] as { method: string; url: string; async: boolean; body: string }[],
    replaced: [] as string[],
    opened: [] as string[],
    closed: 0,
    stored: stored as string | null,
    streams: [] as Stream[]
  };
  class Stream {
    readyState = 0;
    listeners = new Map<string, ((message: { data: string }) => void)[]>();
    constructor(readonly url: string) {
      log.streams.push(this);
    }
    addEventListener(type: string, listener: (message: { data: string }) => void) {
      this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
    }
    emit(type: string, data = '') {
      if (type === 'open') this.readyState = 1;
      for (const listener of this.listeners.get(type) ?? []) listener({ data });
    }
  }
  const page: LoopbackPage = {
    location: { search: url.search, pathname: url.pathname, hash: url.hash },
    history: { state: null, replaceState: (_s, _t, to) => void log.replaced.push(to) },
    sessionStorage: {
      getItem: () => log.stored,
      setItem: (_k, value) => void (log.stored = value)
    },
    navigator: {},
    async fetch(path, init) {
      log.fetched.push({ path, auth: init.headers.Authorization, body: init.body });
      const answer = answers[path] ?? { status: 200, body: { ok: true, result: null } };
      if (answer instanceof Error) throw answer;
      return { ok: answer.status === 200, status: answer.status, json: async () => answer.body };
    },
    EventSource: Stream,
    XMLHttpRequest: class {
      call = { method: '', url: '', async: true };
      open(method: string, to: string, async: boolean) {
        this.call = { method, url: to, async };
      }
      setRequestHeader() {}
      send(body: string) {
        log.exchanges.push({ ...this.call, body });
      }
    },
    alert: () => {},
    confirm: () => true,
    open: (to) => void log.opened.push(to),
    close: () => void log.closed++
  };
  return { page, log };
}

const devhost: LoopbackFeatures = { host: 'devhost', browserWindow: false };
const browserWindow: LoopbackFeatures = { host: 'launcher', browserWindow: true };

afterEach(() => vi.restoreAllMocks());

describe('the loopback transport', () => {
  it.each([
    {
      features: devhost,
      picked: null,
      opened: ['https://example.com/a'],
      closes: [0, 0],
      paths: ['/api/restart']
    },
    {
      features: browserWindow,
      picked: 'C:\\Games',
      opened: [],
      closes: [1, 2],
      paths: ['/api/pick-folder', '/api/open-external', '/api/restart']
    }
  ])('$features.host: the picker, the opener and closing the window', async ({ features, picked, opened, closes, paths }) => {
    const { page, log } = browser('/servers', { '/api/pick-folder': { status: 200, body: { ok: true, result: 'C:\\Games' } } });
    const transport = createLoopbackTransport(page, features);
    await expect(transport.pickFolder('Library folder')).resolves.toBe(picked);
    await expect(transport.openExternal('https://example.com/a')).resolves.toBeUndefined();
    await transport.windowControl('minimize');
    expect(log.closed).toBe(0); // a browser window cannot minimise itself
    await transport.windowControl('close');
    expect(log.closed).toBe(closes[0]);
    await transport.restart();
    expect(log.closed).toBe(closes[1]);
    expect(log.opened).toEqual(opened);
    expect(log.fetched.map((f) => f.path)).toEqual(paths);
    if (features.browserWindow) {
      expect(log.fetched[0].body).toBe('{"title":"Library folder"}');
      expect(log.fetched[1].body).toBe('{"url":"https://example.com/a"}');
    }
  });

  it('trades the browser window\'s one-time code for the session before any call, and drops it from the address', async () => {
    const { page, log } = browser('/servers?code=c0de&tab=mods#h');
    const transport = createLoopbackTransport(page, browserWindow);
    expect(log.replaced).toEqual(['/servers?tab=mods#h']);
    expect(log.exchanges).toEqual([{ method: 'POST', url: '/api/session', async: false, body: '{"code":"c0de"}' }]);
    await transport.invoke('get_app_state');
    expect(log.fetched[0].auth).toBe('Bearer '); // the cookie carries the session, never the page
    expect(log.stored).toBeNull();

    const plain = browser('/servers');
    createLoopbackTransport(plain.page, browserWindow);
    expect([plain.log.exchanges, plain.log.replaced]).toEqual([[], []]);
  });

  it.each([
    { address: '/?token=t%2B1', stored: null, token: 't+1' },
    { address: '/settings', stored: 'kept', token: 'kept' },
    { address: '/settings', stored: null, token: '' }
  ])('the devhost token from $address (stored: $stored)', async ({ address, stored, token }) => {
    const { page, log } = browser(address, {}, stored);
    const transport = createLoopbackTransport(page, devhost);
    await transport.invoke('get_app_state');
    transport.listen('deep-link', () => {});
    expect(log.fetched[0].auth).toBe('Bearer ' + token);
    expect(log.streams[0].url).toBe('/api/events?token=' + encodeURIComponent(token));
    expect(log.stored).toBe(token || null);
  });

  it('still takes the token from the address when storage is refused', async () => {
    const { page, log } = browser('/?token=abc');
    page.sessionStorage.setItem = () => {
      throw new Error('SecurityError');
    };
    await createLoopbackTransport(page, devhost).invoke('x');
    expect(log.fetched[0].auth).toBe('Bearer abc');
  });

  it.each([
    { case: 'a result', answer: { status: 200, body: { ok: true, result: { version: '0.1.0' } } }, features: devhost, outcome: { value: { version: '0.1.0' } } },
    { case: "the command's error", answer: { status: 200, body: { ok: false, error: 'Mod not found' } }, features: devhost, outcome: { error: 'Mod not found' } },
    { case: 'a refusal by the devhost', answer: { status: 401 }, features: devhost, outcome: { error: 'The devhost refused the call (HTTP 401)' } },
    { case: 'a refusal by the launcher', answer: { status: 403 }, features: browserWindow, outcome: { error: 'The launcher refused the call (HTTP 403)' } },
    { case: 'no answer', answer: new TypeError('Failed to fetch'), features: devhost, outcome: { error: 'Failed to fetch' } }
  ])('a call settles with $case', async ({ answer, features, outcome }) => {
    const { page } = browser('/', { '/api/invoke/get_app_state': answer });
    const call = createLoopbackTransport(page, features).invoke('get_app_state');
    if ('value' in outcome) await expect(call).resolves.toEqual(outcome.value);
    else await expect(call).rejects.toBe(outcome.error);
  });

  it('sends the command in the path and its arguments as the body', async () => {
    const { page, log } = browser('/');
    const transport = createLoopbackTransport(page, devhost);
    await transport.invoke('a/b?c');
    await transport.invoke('verify_mod', { guid: '5AB' });
    expect(log.fetched.map(({ path, body }) => [path, body])).toEqual([
      ['/api/invoke/a%2Fb%3Fc', ''],
      ['/api/invoke/verify_mod', '{"guid":"5AB"}']
    ]);
  });

  it('reads every event from one stream, skipping what is not JSON, until each listener stops', () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { page, log } = browser('/');
    const transport = createLoopbackTransport(page, devhost);
    const seen: unknown[] = [];
    const stop = transport.listen('deep-link', (p) => seen.push(p));
    transport.listen('deep-link', () => {
      throw new Error('a broken listener');
    });
    transport.listen('servers-changed', (p) => seen.push(['servers', p]));
    expect(log.streams).toHaveLength(1);
    const stream = log.streams[0];
    stream.emit('deep-link', '{"url":"reforger://x"}');
    stream.emit('deep-link', 'not json');
    stream.emit('servers-changed', '3');
    stop();
    stream.emit('deep-link', '{"url":"reforger://y"}');
    expect(seen).toEqual([{ url: 'reforger://x' }, ['servers', 3]]);
    expect(errors).toHaveBeenCalledTimes(2);
  });

  it('starts the install only once the event stream is open, and passes its download steps on', async () => {
    const { page, log } = browser('/', {
      '/api/update/check': { status: 200, body: { ok: true, result: { available: true, version: '9.0.0' } } }
    });
    const transport = createLoopbackTransport(page, devhost);
    const update = await transport.checkUpdate();
    expect(update.version).toBe('9.0.0');
    const steps: ShellDownloadEvent[] = [];
    const installing = update.downloadAndInstall!((step) => steps.push(step));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log.fetched.map((f) => f.path)).toEqual(['/api/update/check']);
    const stream = log.streams[0];
    stream.emit('open');
    stream.emit('update-download', '{"event":"Started","data":{"contentLength":10}}');
    await installing;
    expect(log.fetched.map((f) => f.path)).toEqual(['/api/update/check', '/api/update/install']);
    stream.emit('update-download', '{"event":"Finished"}'); // after the install: nobody listens
    expect(steps).toEqual([{ event: 'Started', data: { contentLength: 10 } }]);

    const none = browser('/', { '/api/update/check': { status: 200, body: { ok: true, result: { available: false } } } });
    expect((await createLoopbackTransport(none.page, devhost).checkUpdate()).downloadAndInstall).toBeUndefined();
  });

  it.each([
    { case: 'no clipboard', clipboard: undefined, outcome: 'Cannot copy (this browser offers no clipboard to the page)' },
    { case: 'a refused copy', clipboard: { writeText: () => Promise.reject(new Error('Document is not focused')) }, outcome: 'Cannot copy (Document is not focused)' },
    { case: 'a copy', clipboard: { writeText: () => Promise.resolve() }, outcome: undefined }
  ])('copies through the browser clipboard: $case', async ({ clipboard, outcome }) => {
    const { page } = browser('/');
    page.navigator.clipboard = clipboard;
    const copying = createLoopbackTransport(page, devhost).copyText('TW1abc');
    if (outcome === undefined) await expect(copying).resolves.toBeUndefined();
    else await expect(copying).rejects.toBe(outcome);
  });
});
