// Builds the scripts the native side injects into the page, each into one self-contained file
// in the page's build folder, where the native build embeds it with the page's other files. Runs
// after `vite build`, which empties that folder first:
//   tw-shell.js  the shell (src/lib/bridge/transports/entry.ts), injected into every document
//   tw-trace.js  the trace programs (src/lib/trace/entry.ts), injected only when a trace is on
//
// The native side puts its settings in place of each script's settings name and may inject the
// result inline into HTML pages, so each output must hold its name exactly once and nothing that
// would end an inline script element.

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const ui = dirname(fileURLToPath(import.meta.url));
const outDir = join(ui, 'build');
const scripts = [
  {
    entry: 'src/lib/bridge/transports/entry.ts',
    name: 'twShell',
    fileName: 'tw-shell.js',
    settingsName: '__TW_SHELL_SETTINGS__',
    what: 'shell script',
    // The window's web view, Chromium and the system browsers of the browser window.
    target: 'es2020'
  },
  {
    entry: 'src/lib/trace/entry.ts',
    name: 'twTrace',
    fileName: 'tw-trace.js',
    settingsName: '__TW_TRACE_SETTINGS__',
    what: 'trace script',
    // Only ever the window's web view.
    target: 'es2022'
  }
];

for (const { entry, name, fileName, settingsName, what, target } of scripts) {
  await build({
    configFile: false,
    root: ui,
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: false,
      copyPublicDir: false,
      sourcemap: false,
      reportCompressedSize: false,
      target,
      minify: true,
      lib: { entry: join(ui, entry), formats: ['iife'], name, fileName: () => fileName }
    }
  });

  const script = readFileSync(join(outDir, fileName), 'utf8');
  const uses = script.split(settingsName).length - 1;
  if (uses !== 1) throw new Error(`${fileName}: ${settingsName} appears ${uses} times, not once`);
  if (/<\/script|<!--/i.test(script)) throw new Error(`${fileName}: holds text that would end an inline script element`);
  console.log(`${what}: ${join('build', fileName)} (${script.length} bytes)`);
}
