// The window's transport: every call is a JSON message to the web view's script-message handler,
// answered by the native side through `__TW_SHELL_DELIVER__` (the formats are the native
// page channel's). Each document tags its calls with a random session, so an answer meant for a
// previous document (both number their calls from 1) never settles a call of this one.

import { errorText, type MessageHandler, type ShellTransport } from './types';
import type { ShellDownloadEvent, ShellUpdate, ShellWindowAction } from '../shell';

/** What the window transport needs of the page's global object. */
export interface WindowPage {
  webkit?: { messageHandlers: Record<string, MessageHandler | undefined> };
}

/** One script the native side runs in the page: an answer, a progress step or an event. */
export interface Delivery {
  id?: string;
  ok?: boolean;
  value?: unknown;
  error?: unknown;
  progress?: unknown;
  event?: string;
  payload?: unknown;
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: string): void;
  progress?: (step: unknown) => void;
}

type Handler = (payload: unknown) => void;

function safely(handler: (value: unknown) => void, value: unknown): void {
  try {
    handler(value);
  } catch (e) {
    console.error(e);
  }
}

export function createWindowTransport(page: WindowPage, handler: string): ShellTransport {
  const channel = page.webkit?.messageHandlers[handler];
  if (!channel) throw new Error(`The window offers no message handler "${handler}"`);
  const session = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let next = 0;
  const pending = new Map<string, Pending>();
  const handlers = new Map<string, Set<Handler>>();

  const post = (message: Record<string, unknown>) => channel.postMessage(JSON.stringify(message));
  function request<T>(op: string, fields: Record<string, unknown>, progress?: (step: unknown) => void): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const id = `${session}:${++next}`;
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject, progress });
      try {
        post({ ...fields, op, id });
      } catch (e) {
        pending.delete(id);
        reject(errorText(e));
      }
    });
  }

  function deliver(message: Delivery): void {
    if (message.event !== undefined) {
      handlers.get(message.event)?.forEach((h) => safely(h, message.payload));
      return;
    }
    const call = message.id === undefined ? undefined : pending.get(message.id);
    if (!call || message.id === undefined) return;
    if (message.progress !== undefined) {
      if (call.progress) safely(call.progress, message.progress);
      return;
    }
    pending.delete(message.id);
    if (message.ok) call.resolve(message.value);
    else call.reject(String(message.error));
  }
  // Read-only, so a page script cannot put itself between the native side and the calls.
  Object.defineProperty(page, '__TW_SHELL_DELIVER__', {
    value: deliver,
    writable: false,
    enumerable: false,
    configurable: false
  });

  return {
    invoke: (command, args) => request('invoke', { command, args: args === undefined ? null : args }),
    listen(event, handler) {
      let set = handlers.get(event);
      if (!set) {
        set = new Set();
        handlers.set(event, set);
        post({ op: 'listen', event });
      }
      // A wrapper per call, so the same handler listening twice is unlistened once each.
      const entry: Handler = (payload) => handler(payload);
      set.add(entry);
      return () => void set.delete(entry);
    },
    windowControl: (action: ShellWindowAction) => request('window', { action }),
    pickFolder: (title) => request('pickFolder', { title }),
    message: (text) => request('message', { text }),
    confirm: (text) => request('confirm', { text }),
    openExternal: (url) => request('openExternal', { url }),
    copyText: (text) => request('copyText', { text }),
    restart: () => request('restart', {}),
    async checkUpdate() {
      const update = await request<ShellUpdate>('checkUpdate', {});
      if (update && update.available) {
        update.downloadAndInstall = async (onEvent) => {
          await request('installUpdate', {}, (step) => onEvent(step as ShellDownloadEvent));
        };
      }
      return update;
    }
  };
}
