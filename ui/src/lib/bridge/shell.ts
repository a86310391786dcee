// The object that the window (and the devhost) injects as `window.__TW_SHELL__` before the page's
// own scripts run: the page's only door to the native side. This is its one TypeScript
// description; transports/ implements it, and the native side serves that build with its own
// settings filled in. Every method's promise rejects with one string.

/** An action of `windowControl`. */
export type ShellWindowAction =
  | 'minimize'
  | 'toggleMaximize'
  | 'close'
  | 'startDragging'
  | 'hide'
  | 'show'
  | 'fullscreen'
  | 'unfullscreen';

/** One event of the updater's combined download and install. */
export type ShellDownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/**
 * What `checkUpdate` answers. `available` is always there; an offered update also carries its
 * version, the running version as the updater sees it, release notes and date, and the call
 * that downloads and installs it.
 */
export interface ShellUpdate {
  available: boolean;
  /** False when this build has no update endpoint: nothing is ever offered. */
  configured?: boolean;
  version?: string | null;
  currentVersion?: string | null;
  notes?: string | null;
  date?: string | null;
  downloadAndInstall?: (onEvent: (event: ShellDownloadEvent) => void) => Promise<void>;
}

export interface TwShell {
  readonly version: string;
  /** The program runs in the Steam Deck's Game Mode (decided from its environment at start). */
  readonly gameMode: boolean;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  windowControl(action: ShellWindowAction): Promise<void>;
  pickFolder(title?: string): Promise<string | null>;
  message(text: string): Promise<void>;
  confirm(text: string): Promise<boolean>;
  openExternal(url: string): Promise<void>;
  /** Puts the text on the clipboard: the desktop's in the window, the browser's in the devhost. */
  copyText(text: string): Promise<void>;
  restart(): Promise<void>;
  checkUpdate(): Promise<ShellUpdate>;
}

declare global {
  interface Window {
    __TW_SHELL__?: TwShell;
  }
}

/** The injected shell, or undefined when the page runs in an ordinary browser. */
export function findShell(): TwShell | undefined {
  return typeof window === 'undefined' ? undefined : window.__TW_SHELL__;
}
