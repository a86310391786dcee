// The Debian package, unpacked into a temporary folder (never installed) and started as a
// player would start it: the window shows the page and the page reaches the native side, so
// nothing the launcher needs was left out of the package.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { check, equal } from '../checks.ts';
import { steamWithGame, VERSION } from '../devhost.ts';
import { test } from '../fixtures.ts';

// TW_PACKAGE names the .deb; otherwise the one package in the build folder (make package
// leaves exactly one there).
function packageFile(launcher: string): string | null {
  if (process.env.TW_PACKAGE) return process.env.TW_PACKAGE;
  const build = dirname(launcher);
  const debs = existsSync(build) ? readdirSync(build).filter((f) => /^twlauncher_.*\.deb$/.test(f)) : [];
  return debs.length === 1 ? join(build, debs[0]) : null;
}

test('package: the launcher unpacked from the .deb opens its window on the page', async ({ settings, cleanup, realWindow }) => {
  const deb = packageFile(settings.launcher);
  if (!deb) return test.skip(true, 'no package built (make package)');
  check(existsSync(deb), `the package ${deb} exists`);
  const root = mkdtempSync(join(tmpdir(), 'tw-package-'));
  cleanup(async () => rmSync(root, { recursive: true, force: true }));
  const unpacked = spawnSync('dpkg-deb', ['-x', deb, root], { encoding: 'utf8' });
  check(unpacked.status === 0, `dpkg-deb -x ${deb}: ${unpacked.stderr}`);

  // RealWindow skips when its executable is missing; from a package that is a fault, not a skip.
  const exe = join(root, 'usr/games/twlauncher');
  check(existsSync(exe) && (statSync(exe).mode & 0o111) !== 0, `the package holds an executable ${exe}`);
  const w = await realWindow({ files: steamWithGame(), launcher: exe });
  // The sidebar's status comes from the native side's Steam detection through the command
  // bridge, not from the page alone.
  await w.waitForText('GAME LOCATED — STEAM');
  // One version everywhere: the package's own field, the project's, and what the window shows.
  const field = spawnSync('dpkg-deb', ['-f', deb, 'Version'], { encoding: 'utf8' });
  equal(field.stdout.trim(), VERSION, 'the package version is the project version');
  await w.waitForText(`TWLAUNCHER — ${VERSION}`);
  const text = w.pageText().toLowerCase(); // the look sets the sidebar in capitals
  for (const entry of ['Signal', 'Servers', 'Mods', 'Profiles', 'Diagnostics', 'Settings']) {
    check(text.includes(entry.toLowerCase()), `the sidebar shows ${entry}: ${w.pageText().slice(0, 500)}`);
  }
  w.screenshot('package');
});
