// Fails the run at once, with the reason, when the devhost or the built page is missing: every
// test would otherwise fail on its own with the same cause.

import { accessSync, constants, existsSync } from 'node:fs';
import { join } from 'node:path';
import { readSettings } from './devhost.ts';

export default function globalSetup(): void {
  const { devhost, uiDir } = readSettings();
  try {
    accessSync(devhost, constants.X_OK);
  } catch {
    throw new Error(`no devhost at ${devhost} (build it, or set TW_DEVHOST)`);
  }
  if (!existsSync(join(uiDir, 'index.html'))) throw new Error(`no built page in ${uiDir} (run npm run build)`);
}
