import { describe, expect, it } from 'vitest';
import type { ShellDownloadEvent, ShellUpdate } from '$lib/bridge/shell';
import { downloadAndInstall, progressPercent, progressText, type UpdateProgress } from './updateInstall';

function updateEmitting(events: ShellDownloadEvent[], failWith?: string): ShellUpdate {
  return {
    available: true,
    version: '0.2.0',
    downloadAndInstall: async (onEvent) => {
      for (const e of events) onEvent(e);
      if (failWith) throw failWith;
    }
  };
}

async function run(update: ShellUpdate | null, inShell = true) {
  const seen: UpdateProgress[] = [];
  await downloadAndInstall(update, inShell, (p) => seen.push(p));
  return seen;
}

describe('downloadAndInstall', () => {
  it('goes through downloading and installing to ready', async () => {
    const seen = await run(
      updateEmitting([
        { event: 'Started', data: { contentLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 300 } },
        { event: 'Progress', data: { chunkLength: 200 } },
        { event: 'Finished' }
      ])
    );
    expect(seen.map((p) => [p.phase, p.downloaded, p.total])).toEqual([
      ['downloading', 0, 1000],
      ['downloading', 300, 1000],
      ['downloading', 500, 1000],
      ['installing', 500, 1000],
      ['ready', 500, 1000]
    ]);
  });

  it('keeps the counts reached when it fails, and an unknown length stays unknown', async () => {
    const seen = await run(
      updateEmitting([{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 4096 } }], 'Signature mismatch')
    );
    expect(seen.at(-1)).toEqual({ phase: 'error', downloaded: 4096, total: null, error: 'Signature mismatch' });
  });

  it.each([
    ['outside the shell', updateEmitting([]), false],
    ['with no offered update', null, true],
    ['with an update that cannot download', { available: true } as ShellUpdate, true]
  ])('answers "No update pending." %s', async (_, update, inShell) => {
    expect(await run(update, inShell)).toEqual([{ phase: 'error', downloaded: 0, total: null, error: 'No update pending.' }]);
  });
});

describe('progress text', () => {
  const at = (downloaded: number, total: number | null): UpdateProgress => ({ phase: 'downloading', downloaded, total, error: null });

  it.each([
    [at(0, null), null, '1 KB'],
    [at(5 * 1048576, 0), null, '5 MB / 1 KB'],
    [at(12 * 1048576, 40 * 1048576), 30, '12 MB / 40 MB · 30%'],
    [at(41 * 1048576, 40 * 1048576), 100, '41 MB / 40 MB · 100%']
  ])('%o', (p, percent, text) => {
    expect(progressPercent(p)).toBe(percent);
    expect(progressText(p)).toBe(text);
  });
});
