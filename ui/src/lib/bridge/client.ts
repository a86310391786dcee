// The bridge client: calls native commands by name, subscribes to native events and reaches the
// window. Inside the shell everything goes to `window.__TW_SHELL__`; in an ordinary browser
// during development commands are answered by the sample-data stub and the window calls do
// nothing. The stub is loaded only by development builds, so it never ships in the page.

import { findShell, type ShellUpdate, type TwShell } from './shell';

const shell: TwShell | undefined = findShell();

/** True when the page runs inside the window shell (decided once, when the page loads). */
export const inShell: boolean = shell !== undefined;

/** The program runs in the Steam Deck's Game Mode (never outside the shell). */
export const gameMode: boolean = shell?.gameMode === true;

/**
 * Where no second top-level window may open (the controller layout), the folder picker and the
 * message and confirm boxes are the page's own dialogs: whoever shows them registers here.
 */
export interface PageDialogs {
  pickFolder(title: string): Promise<string | null>;
  message(text: string): Promise<void>;
  confirm(text: string): Promise<boolean>;
}

let pageDialogs: PageDialogs | null = null;

/** Puts the page's dialogs in place of the window's (null gives the window's back). */
export function usePageDialogs(dialogs: PageDialogs | null): void {
  pageDialogs = dialogs;
}

/** The version the page reports when no shell tells it otherwise: the build's own. */
export const FALLBACK_VERSION: string = __TW_VERSION__;

/**
 * Calls one command with its named arguments. Resolves with the command's result; rejects with
 * the command's error string.
 */
export function invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  if (shell) return shell.invoke(command, args) as Promise<T>;
  if (import.meta.env.DEV) return import('./stub').then((stub) => stub.stubInvoke(command, args) as Promise<T>);
  return Promise.reject(`${command}: the page runs outside the launcher, and nothing answers its commands`);
}

/** Calls `handler` with the payload of every `event`; the returned function ends that. */
export function listen<T>(event: string, handler: (payload: T) => void): () => void {
  if (!shell) return () => {};
  return shell.listen(event, (payload) => handler(payload as T));
}

/**
 * "minimize" minimises, "maximize" toggles maximised, "hide" takes the window off the screen
 * (the page keeps running), "show" brings it back, "fullscreen" and "unfullscreen" set the
 * window full screen or back; anything else closes the window.
 */
export function windowControl(action: string): Promise<void> {
  if (!shell) return Promise.resolve();
  const native =
    action === 'minimize' || action === 'hide' || action === 'show' || action === 'fullscreen' || action === 'unfullscreen'
      ? action
      : action === 'maximize'
        ? 'toggleMaximize'
        : 'close';
  return shell.windowControl(native);
}

/** Lets the user move the frameless window by dragging the title bar. */
export function startDragging(): Promise<void> {
  if (!shell) return Promise.resolve();
  return shell.windowControl('startDragging');
}

/** The folder picker; null when cancelled (and always outside the shell). */
export function pickFolder(title: string): Promise<string | null> {
  if (pageDialogs) return pageDialogs.pickFolder(title);
  if (!shell) return Promise.resolve(null);
  return shell.pickFolder(title);
}

/** Opens a web address in the user's browser. */
export function openExternal(url: string): Promise<void> {
  if (!shell) {
    window.open(url, '_blank', 'noopener');
    return Promise.resolve();
  }
  return shell.openExternal(url);
}

/**
 * Puts `text` on the clipboard. Inside the shell the window's own clipboard takes it (the web
 * view's clipboard API needs a secure context, which the embedded page is not everywhere);
 * outside it the browser's. Rejects with a message when nothing could take it.
 */
export function copyText(text: string): Promise<void> {
  if (shell) return shell.copyText(text);
  if (typeof navigator === 'undefined' || !navigator.clipboard?.writeText) {
    return Promise.reject('Cannot copy (this browser offers no clipboard to the page)');
  }
  return navigator.clipboard.writeText(text).catch((error: unknown) => {
    throw `Cannot copy (${errorMessage(error)})`;
  });
}

/** The running program's version. */
export function appVersion(): string {
  return shell?.version ?? FALLBACK_VERSION;
}

/** Asks the shell's updater whether an update is offered. Only meaningful inside the shell. */
export function checkForUpdate(): Promise<ShellUpdate> {
  if (!shell) return Promise.resolve({ available: false });
  return shell.checkUpdate();
}

/** Restarts the program (after an update was installed). */
export function restartApp(): Promise<void> {
  if (!shell) return Promise.resolve();
  return shell.restart();
}

/** The text to show for a failure: an Error by its message, anything else as text. */
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

/** Asks a yes/no question: the window's own dialog, or the browser's outside the shell. */
export function confirmText(text: string): Promise<boolean> {
  if (pageDialogs) return pageDialogs.confirm(text);
  if (shell) return shell.confirm(text);
  return Promise.resolve(typeof window !== 'undefined' && typeof window.confirm === 'function' ? window.confirm(text) : false);
}

/** Shows a message with one OK button: the window's own box, or the browser's outside the shell. */
export function messageText(text: string): Promise<void> {
  if (pageDialogs) return pageDialogs.message(text);
  if (shell) return shell.message(text);
  if (typeof window !== 'undefined' && typeof window.alert === 'function') window.alert(text);
  return Promise.resolve();
}
