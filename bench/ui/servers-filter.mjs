#!/usr/bin/env node
// Servers screen, one keystroke: filter and sort 3,000 servers with the page's own rule functions
// (ui/src/routes/servers/servers.ts, compiled here with the page's TypeScript) and print the time
// per keystroke, median and p95.
//
//   node bench/ui/servers-filter.mjs [--servers N] [--rounds N]
//   node bench/ui/servers-filter.mjs --html out.html   writes one self-contained page that runs the
//       same measurement in a web view and shows the result in its body, its title and the console
//
// Needs ui/node_modules (npm ci in ui/).

import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const ts = createRequire(join(repo, 'ui/package.json'))('typescript');

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
}

function compile(file) {
  return ts.transpileModule(readFileSync(file, 'utf8'), {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022, verbatimModuleSyntax: false }
  }).outputText;
}

// The rules import the limits every screen shares; the bench runs them as one self-contained
// script (a data: module or a classic script resolves no import), so those are put in place.
const limitsJs = compile(join(repo, 'ui/src/lib/limits.ts')).replace(/^export /gm, '');
const rulesJs = compile(join(repo, 'ui/src/routes/servers/servers.ts')).replace(
  /^import \{[^}]*\} from '\$lib\/limits';$/m,
  () => limitsJs
);
if (/^import /m.test(rulesJs)) throw new Error('servers.ts imports something the bench does not provide');
const coreJs = readFileSync(join(here, 'servers-filter-core.mjs'), 'utf8');
const count = Number(arg('--servers', '3000'));
const rounds = Number(arg('--rounds', '200'));
const html = arg('--html', null);

if (html) {
  // Classic scripts rather than modules: every web view runs them from a file without a server.
  const asScript = (js) => {
    const names = [...js.matchAll(/^export (?:const|function|class) (\w+)/gm)].map((m) => m[1]);
    return `(function () {\n${js.replace(/^export /gm, '')}\nreturn { ${names.join(', ')} };\n})()`;
  };
  const page = `<!doctype html><meta charset="utf-8"><title>running…</title><pre id="out">running…</pre>
<script>
const rules = ${asScript(rulesJs)};
const core = ${asScript(coreJs)};
setTimeout(() => {
  const r = core.runKeystrokeBench(rules, { servers: core.makeServers(${count}), rounds: ${rounds} });
  const text = core.formatResult(r);
  document.getElementById('out').textContent = text;
  // The title carries the whole result, so a bare web view can report it without a console.
  document.title = 'median ' + r.allMedianMs.toFixed(3) + ' ms, p95 ' + r.allP95Ms.toFixed(3) + ' ms | ' + text.split('\\n').join(' | ');
  console.log(text);
  window.benchResult = r;
}, 50);
</script>`;
  writeFileSync(html, page);
  console.log(`wrote ${html}`);
} else {
  const load = (js) => import(`data:text/javascript;base64,${Buffer.from(js).toString('base64')}`);
  const rules = await load(rulesJs);
  const core = await load(coreJs);
  const r = core.runKeystrokeBench(rules, { servers: core.makeServers(count), rounds });
  console.log(`Servers screen keystroke (node ${process.version})`);
  console.log(core.formatResult(r));
}
