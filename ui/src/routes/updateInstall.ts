// The update dialog's download and install: a progress record driven by the updater's events.

import { errorMessage } from '$lib/bridge/client';
import type { ShellUpdate } from '$lib/bridge/shell';
import { formatBytes } from '$lib/format';

export type UpdatePhase = 'idle' | 'downloading' | 'installing' | 'ready' | 'error';

export interface UpdateProgress {
  phase: UpdatePhase;
  downloaded: number;
  total: number | null;
  error: string | null;
}

export const idleProgress = (): UpdateProgress => ({ phase: 'idle', downloaded: 0, total: null, error: null });

/** The rounded share of the download done, at most 100; null while the total is unknown. */
export function progressPercent(p: UpdateProgress): number | null {
  if (p.total === null || p.total <= 0) return null;
  return Math.min(100, Math.round((p.downloaded / p.total) * 100));
}

/** "12 MB / 40 MB · 30%", as far as the counts are known. */
export function progressText(p: UpdateProgress): string {
  let text = formatBytes(p.downloaded);
  if (p.total !== null) text += ` / ${formatBytes(p.total)}`;
  const pct = progressPercent(p);
  if (pct !== null) text += ` · ${pct}%`;
  return text;
}

/**
 * Downloads and installs `update`, reporting each step through `set`; ends in phase "ready" or
 * "error" (keeping the counts reached).
 */
export async function downloadAndInstall(
  update: ShellUpdate | null,
  inShell: boolean,
  set: (p: UpdateProgress) => void
): Promise<void> {
  let p = idleProgress();
  const put = (next: Partial<UpdateProgress>) => {
    p = { ...p, ...next };
    set(p);
  };
  if (!inShell || !update?.downloadAndInstall) {
    put({ phase: 'error', error: 'No update pending.' });
    return;
  }
  try {
    await update.downloadAndInstall((e) => {
      if (e.event === 'Started') put({ phase: 'downloading', downloaded: 0, total: e.data.contentLength ?? null });
      else if (e.event === 'Progress') put({ downloaded: p.downloaded + e.data.chunkLength });
      else if (e.event === 'Finished') put({ phase: 'installing' });
    });
    put({ phase: 'ready' });
  } catch (error) {
    put({ phase: 'error', error: errorMessage(error) });
  }
}
