// The loopback transport: the page served over HTTP by a server inside the launcher's own
// program. Commands go as POST /api/invoke/<command> with a bearer token, events come from one
// EventSource on /api/events, and the updater is POST /api/update/check and /api/update/install
// with the download's steps as "update-download" events.
//
// Two servers use it. The development host gives the token in the page address (?token=…); it
// is kept in session storage so that a reload on another route keeps working. The launcher's
// own window in the system browser (`browserWindow`) is opened with a one-time code instead,
// exchanged for a session cookie that the page's script cannot read; there the folder picker
// and the external opener are the launcher's, and the window closes itself where it can.

import { errorText, type ShellTransport } from './types';
import type { ShellDownloadEvent, ShellUpdate } from '../shell';

export interface LoopbackFeatures {
  /** Names the server in the message of a refused call. */
  host: string;
  browserWindow: boolean;
}

interface Reply {
  ok: boolean;
  status: number;
  json(): Promise<unknown>;
}

export interface EventStream {
  readonly readyState: number;
  addEventListener(type: string, listener: (message: { data: string }) => void): void;
}

export interface SyncRequest {
  open(method: string, url: string, async: boolean): void;
  setRequestHeader(name: string, value: string): void;
  send(body: string): void;
}

/** What the loopback transport needs of the browser's global object. */
export interface LoopbackPage {
  location: { search: string; pathname: string; hash: string };
  history: { state: unknown; replaceState(state: unknown, unused: string, url: string): void };
  sessionStorage: { getItem(key: string): string | null; setItem(key: string, value: string): void };
  navigator: { clipboard?: { writeText(text: string): Promise<void> } };
  fetch(path: string, init: { method: string; headers: Record<string, string>; body: string }): Promise<Reply>;
  EventSource: new (url: string) => EventStream;
  XMLHttpRequest: new () => SyncRequest;
  alert(text: string): void;
  confirm(text: string): boolean;
  open(url: string, target: string, features: string): unknown;
  close(): void;
}

const TOKEN_KEY = 'tw.devhost.token';
const OPEN = 1; // EventSource.OPEN

// Takes the one-time code out of the address (and the history entry) and trades it for the
// session cookie. Synchronous, so that every later call and the event stream carry the cookie.
function exchangeCode(page: LoopbackPage): void {
  const query = new URLSearchParams(page.location.search);
  const code = query.get('code');
  if (!code) return;
  query.delete('code');
  const rest = query.toString();
  try {
    page.history.replaceState(
      page.history.state,
      '',
      page.location.pathname + (rest ? '?' + rest : '') + page.location.hash
    );
  } catch {
    // A page that cannot rewrite its address still trades the code.
  }
  try {
    const exchange = new page.XMLHttpRequest();
    exchange.open('POST', '/api/session', false);
    exchange.setRequestHeader('Content-Type', 'application/json');
    exchange.send(JSON.stringify({ code }));
  } catch {
    // Without the cookie every call is refused, and says so.
  }
}

function devhostToken(page: LoopbackPage): string {
  let token = new URLSearchParams(page.location.search).get('token');
  try {
    if (token) page.sessionStorage.setItem(TOKEN_KEY, token);
    else token = page.sessionStorage.getItem(TOKEN_KEY);
  } catch {
    // Storage may be refused (a private window); the address still carries the token.
  }
  return token || '';
}

export function createLoopbackTransport(page: LoopbackPage, features: LoopbackFeatures): ShellTransport {
  if (features.browserWindow) exchangeCode(page);
  const token = features.browserWindow ? '' : devhostToken(page);

  let source: EventStream | null = null;
  let opened: Promise<void> = Promise.resolve();
  const handlers = new Map<string, Set<(payload: unknown) => void>>();

  function subscribe(event: string): Set<(payload: unknown) => void> {
    if (!source) {
      const stream = new page.EventSource('/api/events?token=' + encodeURIComponent(token));
      opened = new Promise((resolve) => stream.addEventListener('open', () => resolve()));
      source = stream;
    }
    let set = handlers.get(event);
    if (set) return set;
    const listeners = new Set<(payload: unknown) => void>();
    handlers.set(event, listeners);
    source.addEventListener(event, (message) => {
      let payload: unknown;
      try {
        payload = JSON.parse(message.data);
      } catch {
        return;
      }
      listeners.forEach((handler) => {
        try {
          handler(payload);
        } catch (e) {
          console.error(e);
        }
      });
    });
    set = listeners;
    return set;
  }

  async function call<T>(path: string, body: string): Promise<T> {
    try {
      const response = await page.fetch(path, {
        method: 'POST',
        headers: { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' },
        body
      });
      if (!response.ok) throw `The ${features.host} refused the call (HTTP ${response.status})`;
      const reply = (await response.json()) as { ok?: unknown; result?: unknown; error?: unknown };
      if (reply.ok) return reply.result as T;
      throw String(reply.error);
    } catch (err) {
      throw errorText(err);
    }
  }

  // The install's download events come over the event stream, which must be open before the
  // install starts or its first events would be lost.
  async function downloadAndInstall(onEvent: (event: ShellDownloadEvent) => void): Promise<void> {
    const set = subscribe('update-download');
    const entry = (payload: unknown) => onEvent(payload as ShellDownloadEvent);
    set.add(entry);
    try {
      if (source?.readyState !== OPEN) await opened;
      await call('/api/update/install', '');
    } finally {
      set.delete(entry);
    }
  }

  return {
    invoke(command, args) {
      const body = args === undefined || args === null ? '' : JSON.stringify(args);
      return call('/api/invoke/' + encodeURIComponent(command), body);
    },
    listen(event, handler) {
      const set = subscribe(event);
      const entry = (payload: unknown) => handler(payload);
      set.add(entry);
      return () => void set.delete(entry);
    },
    // A browser window may close itself (when the browser lets a page do so); it cannot
    // minimise or maximise itself.
    async windowControl(action) {
      if (features.browserWindow && action === 'close') page.close();
    },
    async pickFolder(title) {
      if (!features.browserWindow) return null;
      return call<string | null>('/api/pick-folder', JSON.stringify({ title }));
    },
    async message(text) {
      page.alert(String(text));
    },
    async confirm(text) {
      return page.confirm(String(text));
    },
    async openExternal(url) {
      if (features.browserWindow) {
        await call('/api/open-external', JSON.stringify({ url }));
        return;
      }
      page.open(String(url), '_blank', 'noopener');
    },
    async copyText(text) {
      const clipboard = page.navigator.clipboard;
      if (!clipboard || !clipboard.writeText) throw 'Cannot copy (this browser offers no clipboard to the page)';
      try {
        await clipboard.writeText(text);
      } catch (err) {
        throw `Cannot copy (${errorText(err)})`;
      }
    },
    // The restarted launcher opens a window of its own; this one has nothing left to talk to.
    async restart() {
      await call('/api/restart', '');
      if (features.browserWindow) page.close();
    },
    async checkUpdate() {
      const update = await call<ShellUpdate>('/api/update/check', '');
      if (update && update.available) update.downloadAndInstall = downloadAndInstall;
      return update;
    }
  };
}
