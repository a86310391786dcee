// Runs the browser tests: compiles e2e/*.ts, starts headless Debian chromium, runs every test of
// every test file (each test with its own devhost and fixture home, or one a file shares) and closes with "N passed, N failed".
// Exit code 1 on any failure.
//
//   TW_DEVHOST   the devhost executable (default: ../build/src/twlauncher-devhost)
//   TW_LAUNCHER  the window, for the tests in the real window (default: ../build/twlauncher)
//   TW_UI_DIR    the built page (default: build/, made by `npm run build`)
//   TW_E2E_ARTIFACTS  where screenshots go (default: ../build/e2e-artifacts)
//   node e2e/run.mjs [text]   runs only the tests whose name contains text

import { accessSync, constants, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import ts from 'typescript';

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, '..');
const repo = resolve(ui, '..');
const settings = {
  devhost: resolve(process.env.TW_DEVHOST ?? join(repo, 'build/src/twlauncher-devhost')),
  launcher: resolve(process.env.TW_LAUNCHER ?? join(repo, 'build/twlauncher')),
  uiDir: resolve(process.env.TW_UI_DIR ?? join(ui, 'build')),
  artifacts: resolve(process.env.TW_E2E_ARTIFACTS ?? join(repo, 'build/e2e-artifacts'))
};
const only = process.argv[2] ?? '';
const TEST_TIMEOUT_MS = 90_000;

function fail(message) {
  console.error(`e2e: ${message}`);
  console.log('0 passed, 1 failed');
  process.exit(1);
}

try {
  accessSync(settings.devhost, constants.X_OK);
} catch {
  fail(`no devhost at ${settings.devhost} (build it, or set TW_DEVHOST)`);
}
if (!existsSync(join(settings.uiDir, 'index.html'))) fail(`no built page in ${settings.uiDir} (run npm run build)`);

// Compile the TypeScript sources next to each other in a scratch folder under node_modules (so
// that their imports of packages resolve) and load them.
const out = join(ui, 'node_modules', '.tw-e2e');
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
for (const name of readdirSync(here).filter((f) => f.endsWith('.ts'))) {
  const { outputText } = ts.transpileModule(readFileSync(join(here, name), 'utf8'), {
    fileName: name,
    compilerOptions: {
      module: ts.ModuleKind.ESNext,
      target: ts.ScriptTarget.ES2022,
      rewriteRelativeImportExtensions: true,
      verbatimModuleSyntax: false
    }
  });
  writeFileSync(join(out, name.replace(/\.ts$/, '.mjs')), outputText.replace(/(from\s+['"]\.\/[^'"]+)\.js(['"])/g, '$1.mjs$2'));
}
const harness = await import(pathToFileURL(join(out, 'harness.mjs')).href);
for (const file of readdirSync(out).filter((f) => f.endsWith('.e2e.mjs')).sort()) {
  await import(pathToFileURL(join(out, file)).href);
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-quic'
  ]
});

let passed = 0;
let failed = 0;
let skipped = 0;
for (const { name, fn } of harness.registry.filter((t) => t.name.includes(only))) {
  const { ctx, close } = harness.makeCtx(browser, settings);
  const started = Date.now();
  let outcome = 'pass';
  let detail = '';
  try {
    let timer;
    const timeout = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out after ${TEST_TIMEOUT_MS / 1000} s`)), TEST_TIMEOUT_MS);
    });
    await Promise.race([fn(ctx), timeout]).finally(() => clearTimeout(timer));
  } catch (error) {
    if (error instanceof harness.Skip) {
      outcome = 'skip';
      detail = error.message;
    } else {
      outcome = 'fail';
      detail = error?.stack ?? String(error);
    }
  }
  const problems = await close();
  if (outcome === 'pass' && problems.length > 0) {
    outcome = 'fail';
    detail = problems.join('\n');
  }
  const ms = Date.now() - started;
  if (outcome === 'pass') {
    passed++;
    console.log(`✓ ${name} (${ms} ms)`);
  } else if (outcome === 'skip') {
    skipped++;
    console.log(`- ${name}: skipped — ${detail}`);
  } else {
    failed++;
    console.log(`✗ ${name} (${ms} ms)\n    ${detail.replace(/\n/g, '\n    ')}`);
  }
}

await harness.stopSharedDevhosts();
await browser.close();
rmSync(out, { recursive: true, force: true });
console.log(`Screenshots in ${settings.artifacts}`);
if (passed + failed === 0) {
  console.log(`0 passed, 1 failed, ${skipped} skipped`);
  console.error('e2e: no test ran');
  process.exit(1);
}
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed > 0 ? 1 : 0);
