// Builds the shell script (src/lib/bridge/transports/entry.ts) into one self-contained file in
// the page's build folder, where the native build embeds it with the page's other files. Runs
// after `vite build`, which empties that folder first.
//
// The native side puts its settings in place of the settings name and injects the result inline
// into HTML pages, so the output must hold the name exactly once and nothing that would end an
// inline script element.

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const ui = dirname(fileURLToPath(import.meta.url));
const outDir = join(ui, 'build');
const fileName = 'tw-shell.js';
const settingsName = '__TW_SHELL_SETTINGS__';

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
    // The window's web view, Chromium and the system browsers of the browser window.
    target: 'es2020',
    minify: true,
    lib: {
      entry: join(ui, 'src/lib/bridge/transports/entry.ts'),
      formats: ['iife'],
      name: 'twShell',
      fileName: () => fileName
    }
  }
});

const script = readFileSync(join(outDir, fileName), 'utf8');
const uses = script.split(settingsName).length - 1;
if (uses !== 1) throw new Error(`${fileName}: ${settingsName} appears ${uses} times, not once`);
if (/<\/script|<!--/i.test(script)) throw new Error(`${fileName}: holds text that would end an inline script element`);
console.log(`shell script: ${join('build', fileName)} (${script.length} bytes)`);
