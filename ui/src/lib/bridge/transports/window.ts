// The window's transport: every call is a JSON message to the web view's script-message handler,
// whose reply (a promise of JSON text) carries the call's answer. What the native side pushes on
// its own (events, download progress) answers one standing "next" message, posted again as soon
// as its answer is in (the formats are the native page channel's). Each document tags its calls
// with a random session, so a push meant for a previous document (both number their calls from
// 1) never reaches a call of this one.

import { errorText, type MessageHandler, type ShellTransport } from './types';
import type { ShellDownloadEvent, ShellUpdate, ShellWindowAction } from '../shell';

/** What the window transport needs of the page's global object. */
export interface WindowPage {
  webkit?: { messageHandlers: Record<string, MessageHandler | undefined> };
}

/** One message from the native side: an answer, a progress step or an event. */
export interface Delivery {
  id?: string;
  ok?: boolean;
  value?: unknown;
  error?: unknown;
  progress?: unknown;
  event?: string;
  payload?: unknown;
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
  // The progress handlers of calls not yet answered, by id.
  const progressOf = new Map<string, (step: unknown) => void>();
  const handlers = new Map<string, Set<Handler>>();

  // `postMessage` may throw, or return something that is no promise (a handler without replies).
  const post = (message: Record<string, unknown>): Promise<unknown> => {
    try {
      return Promise.resolve(channel.postMessage(JSON.stringify(message)));
    } catch (e) {
      return Promise.reject(e);
    }
  };

  function request<T>(op: string, fields: Record<string, unknown>, progress?: (step: unknown) => void): Promise<T> {
    const id = `${session}:${++next}`;
    if (progress) progressOf.set(id, progress);
    return post({ ...fields, op, id }).then(
      (text) => {
        progressOf.delete(id);
        if (typeof text !== 'string') throw 'The window gave no answer';
        const answer = JSON.parse(text) as Delivery;
        if (!answer.ok) throw String(answer.error);
        return answer.value as T;
      },
      (e) => {
        progressOf.delete(id);
        throw errorText(e);
      }
    );
  }

  function push(message: Delivery): void {
    if (message.event !== undefined) {
      handlers.get(message.event)?.forEach((h) => safely(h, message.payload));
      return;
    }
    const progress = message.id === undefined ? undefined : progressOf.get(message.id);
    if (progress && message.progress !== undefined) safely(progress, message.progress);
  }

  // One "next" is always posted. Its answer is every push that waited, in order; the next one
  // goes out only after they are handed on, so the native side keeps the order. A reply that is
  // no text means the native side offers none: asking again would only spin.
  function receivePushes(): void {
    post({ op: 'next' }).then(
      (text) => {
        if (typeof text !== 'string') return;
        try {
          for (const message of JSON.parse(text) as Delivery[]) push(message);
        } catch (e) {
          console.error(e);
        }
        receivePushes();
      },
      (e) => console.error(errorText(e))
    );
  }
  receivePushes();

  return {
    invoke: (command, args) => request('invoke', { command, args: args === undefined ? null : args }),
    listen(event, handler) {
      let set = handlers.get(event);
      if (!set) {
        set = new Set();
        handlers.set(event, set);
        void post({ op: 'listen', event }).catch((e) => console.error(errorText(e)));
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
