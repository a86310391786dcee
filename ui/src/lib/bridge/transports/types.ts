// What the transports share: the shape every transport gives the shell, and the values the
// native side fills into the built script for the program that serves it.

import type { TwShell } from '../shell';

/** A transport does the shell's work: every member of the shell but its version. */
export type ShellTransport = Omit<TwShell, 'version' | 'gameMode'>;

/**
 * How the window's script-message handler receives the page's messages: each is answered with a
 * promise of the reply's text (undefined when the native side gave none).
 */
export interface MessageHandler {
  postMessage(message: string): Promise<unknown> | void;
}

/**
 * Filled in by the program that serves the script (one JSON object in place of the script's
 * settings name). `handler` names the window's message handler; `host` names the loopback
 * server in the message of a refused call; `browserWindow` is the launcher's own window in the
 * system browser (as opposed to the development host).
 */
export type ShellSettings = { version: string; gameMode?: boolean } & (
  | { transport: 'window'; handler: string }
  | { transport: 'loopback'; host: string; browserWindow: boolean }
);

/** Every rejection of the shell is one string: the page shows it as it is. */
export function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  const message = (err as { message?: unknown } | null | undefined)?.message;
  return String(message || err);
}
