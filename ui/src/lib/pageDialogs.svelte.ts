// The page's own message, confirm and folder dialogs, for where no second top-level window may
// open. Calls wait in line: one dialog shows at a time, each answered once.

import type { PageDialogs } from './bridge/client';

export type PageDialog =
  | { kind: 'message'; text: string; done: () => void }
  | { kind: 'confirm'; text: string; done: (yes: boolean) => void }
  | { kind: 'folder'; title: string; done: (path: string | null) => void };

export class PageDialogQueue implements PageDialogs {
  #waiting = $state.raw<PageDialog[]>([]);

  /** The dialog to show, or null. */
  get current(): PageDialog | null {
    return this.#waiting[0] ?? null;
  }

  #push<T>(make: (settle: (value: T) => void) => PageDialog): Promise<T> {
    return new Promise<T>((resolve) => {
      let settled = false;
      const dialog = make((value) => {
        if (settled) return;
        settled = true;
        this.#waiting = this.#waiting.filter((d) => d !== dialog);
        resolve(value);
      });
      this.#waiting = [...this.#waiting, dialog];
    });
  }

  message(text: string): Promise<void> {
    return this.#push<void>((done) => ({ kind: 'message', text, done: () => done() }));
  }

  confirm(text: string): Promise<boolean> {
    return this.#push<boolean>((done) => ({ kind: 'confirm', text, done }));
  }

  pickFolder(title: string): Promise<string | null> {
    return this.#push<string | null>((done) => ({ kind: 'folder', title: title || 'Choose a folder', done }));
  }

  /** Answers every waiting dialog as cancelled (the layout was turned off under them). */
  cancelAll(): void {
    for (const d of [...this.#waiting]) {
      if (d.kind === 'message') d.done();
      else if (d.kind === 'confirm') d.done(false);
      else d.done(null);
    }
  }
}

export const pageDialogs = new PageDialogQueue();
