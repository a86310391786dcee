// Copies the font files the page ships (Latin subset, only the weights the styles use) from the
// @fontsource packages into static/fonts/, with each family's licence. Runs before dev and build.
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, 'static', 'fonts');
const families = [
  { pkg: 'rajdhani', file: 'rajdhani', weights: [500, 600, 700] },
  { pkg: 'inter', file: 'inter', weights: [400, 500, 600] },
  { pkg: 'jetbrains-mono', file: 'jetbrains-mono', weights: [400, 500] }
];

mkdirSync(out, { recursive: true });
for (const { pkg, file, weights } of families) {
  const from = join(root, 'node_modules', '@fontsource', pkg);
  for (const w of weights) {
    const name = `${file}-latin-${w}-normal.woff2`;
    copyFileSync(join(from, 'files', name), join(out, name));
  }
  copyFileSync(join(from, 'LICENSE'), join(out, `${file}-LICENSE.txt`));
}
