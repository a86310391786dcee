import { describe, expect, it } from 'vitest';
import type { CrashSummary, LocalMod } from '$lib/bridge/types';
import { localMod } from '$lib/testing/fakes';
import { crashSuspect, repairList, repairReason } from './integrity';

const m = (guid: string, name: string, over: Partial<LocalMod> = {}): LocalMod => ({ ...localMod(guid), name, ...over });
const failed = (at: string, badFiles: string[] = ['data.pak (sha512 mismatch)']) => ({ at, ok: false, checkedFiles: 2, badFiles });
const crash = (over: Partial<CrashSummary> = {}): CrashSummary => ({
  dirName: 'logs_x', crashLine: null, errorLines: [], context: 'Pattern matches addon corruption — run Repair in Mods.', consoleTail: [], ...over
});

describe('repair list', () => {
  const flagged = m('AAAA000000000001', 'Flagged', { corrupted: true });
  const checkedBad = m('BBBB000000000002', 'Checked Bad', { lastCheck: failed('2026-06-01T10:00:00Z') });
  const checkedOld = m('CCCC000000000003', 'Checked Older', { lastCheck: failed('2026-05-01T10:00:00Z') });
  const clean = m('DDDD000000000004', 'Clean', { lastCheck: { at: '2026-06-01T10:00:00Z', ok: true, checkedFiles: 2, badFiles: [] } });
  const mods = [flagged, checkedOld, checkedBad, clean, m('EEEE000000000005', 'Never checked')];

  it('holds the game-flagged and the failed-check mods, not a clean check', () => {
    expect(repairList(mods).map((x) => x.name)).toEqual(['Flagged', 'Checked Older', 'Checked Bad']);
  });

  it.each([
    ['a crash line names a mod by GUID', crash({ errorLines: ['Addon cccc000000000003 failed to load'] }), 'Checked Older'],
    ['the console tail names it by name', crash({ consoleTail: ['loading FLAGGED ...', 'corrupt data'] }), 'Flagged'],
    // The game's flag came first here and was the wrong guess: the launcher's newest failed check wins.
    ['nothing named: the newest failed check', crash(), 'Checked Bad'],
    ['a named mod that needs no repair does not count', crash({ errorLines: ['Clean addon corrupt'] }), 'Checked Bad']
  ])('crash suspect: %s', (_what, summary, name) => expect(crashSuspect(summary, mods)?.name).toBe(name));

  it('has no suspect when nothing needs a repair, and the game flag when only it tells', () => {
    expect(crashSuspect(crash(), [clean])).toBeNull();
    expect(crashSuspect(crash(), [clean, flagged])?.name).toBe('Flagged');
  });

  it('says why', () => {
    const now = Date.parse('2026-06-01T10:30:00Z');
    expect(repairReason(checkedBad, now)).toBe('Failed its check 30 min ago — 1 bad file: data.pak (sha512 mismatch)');
    expect(repairReason(m('F', 'F', { lastCheck: failed('2026-06-01T10:00:00Z', ['a (missing)', 'b (missing)']) }), now)).toBe(
      'Failed its check 30 min ago — 2 bad files: a (missing), b (missing)'
    );
    expect(repairReason(flagged, now)).toBe('Flagged corrupted by the game');
  });
});
