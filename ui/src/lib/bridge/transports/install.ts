// Defines `window.__TW_SHELL__` over the transport the serving program chose: once, read-only
// and frozen, so that neither a second run of the script nor a page script can replace it.
// Arguments are turned into strings here, whatever the page passes, because the native side
// reads them as strings.

import type { TwShell } from '../shell';
import { createLoopbackTransport, type LoopbackPage } from './loopback';
import type { ShellSettings, ShellTransport } from './types';
import { createWindowTransport, type WindowPage } from './window';

export type ShellPage = LoopbackPage & WindowPage & { __TW_SHELL__?: TwShell };

function chooseTransport(page: ShellPage, settings: ShellSettings): ShellTransport {
  if (settings.transport === 'window') return createWindowTransport(page, settings.handler);
  return createLoopbackTransport(page, { host: settings.host, browserWindow: settings.browserWindow });
}

export function installShell(page: ShellPage, settings: ShellSettings): void {
  if (page.__TW_SHELL__ !== undefined) return;
  const transport = chooseTransport(page, settings);
  const shell: TwShell = {
    version: String(settings.version),
    gameMode: settings.gameMode === true,
    invoke: (command, args) => transport.invoke(String(command), args),
    listen: (event, handler) => transport.listen(String(event), handler),
    windowControl: (action) => transport.windowControl(String(action) as typeof action),
    pickFolder: (title) => transport.pickFolder(title === undefined ? '' : String(title)),
    message: (text) => transport.message(String(text)),
    confirm: (text) => transport.confirm(String(text)),
    openExternal: (url) => transport.openExternal(String(url)),
    copyText: (text) => transport.copyText(String(text)),
    restart: () => transport.restart(),
    checkUpdate: () => transport.checkUpdate()
  };
  Object.defineProperty(page, '__TW_SHELL__', { value: Object.freeze(shell), writable: false, configurable: false });
}
