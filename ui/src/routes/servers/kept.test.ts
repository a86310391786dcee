import { beforeEach, describe, expect, it, vi } from 'vitest';
import { server } from './fixtures';
import { forgetKeptList, prefetchKeptList, takeKeptList } from './kept';

describe('reading the kept list ahead', () => {
  beforeEach(forgetKeptList);

  it('reads once ahead, hands that read to the first visit and reads afresh for later ones', async () => {
    const first = { savedAt: 1, servers: [server('a')] };
    const later = { savedAt: 2, servers: [server('b')] };
    const read = vi.fn().mockResolvedValueOnce(first).mockResolvedValueOnce(later);
    prefetchKeptList(read);
    prefetchKeptList(read);
    expect(read).toHaveBeenCalledTimes(1);
    expect(await takeKeptList(read)).toBe(first);
    expect(await takeKeptList(read)).toBe(later);
    expect(read).toHaveBeenCalledTimes(2);
  });

  it('a failed read ahead is no kept list', async () => {
    prefetchKeptList(() => Promise.reject('no cache folder'));
    expect(await takeKeptList(vi.fn())).toBeNull();
  });

  it('a visit before the read ahead leaves nothing to read ahead', async () => {
    const read = vi.fn().mockResolvedValue({ savedAt: 1, servers: [server('a')] });
    await takeKeptList(read);
    prefetchKeptList(read);
    expect(read).toHaveBeenCalledTimes(1);
  });
});
