import { describe, expect, it } from 'vitest';
import { formatBytes, formatDateTime, formatRelativeTime } from './format';

describe('formatBytes', () => {
  it.each([
    [null, '—'],
    [undefined, '—'],
    [0, '1 KB'],
    [300, '1 KB'],
    [1536, '2 KB'],
    [1048575, '1024 KB'],
    [1048576, '1 MB'],
    [96 * 1048576 + 400_000, '96 MB'],
    [1073741823, '1024 MB'],
    [1073741824, '1.0 GB'],
    [Math.round(11.44 * 1073741824), '11.4 GB']
  ])('%s bytes → %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe('formatRelativeTime', () => {
  const now = Date.parse('2026-06-03T21:04:00Z');
  const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();

  it.each([
    [59, 'just now'],
    [-3600, 'just now'],
    [60, '1 min ago'],
    [59 * 60 + 59, '59 min ago'],
    [60 * 60, '1 h ago'],
    [90 * 60, '1 h ago'],
    [24 * 3600 - 1, '23 h ago'],
    [24 * 3600, '1 d ago'],
    [47 * 3600, '1 d ago'],
    [49 * 3600, '2 d ago']
  ])('%i s ago → %s', (seconds, text) => {
    expect(formatRelativeTime(ago(seconds), now)).toBe(text);
  });

  it('reads the native side\'s "+00:00" form too', () => {
    expect(formatRelativeTime('2026-06-03T19:04:00+00:00', now)).toBe('2 h ago');
  });
});

describe('formatDateTime', () => {
  it('writes a two-digit day, the short month and the 24-hour time in local time', () => {
    expect(formatDateTime(new Date(2026, 5, 3, 21, 4, 30).toISOString())).toBe('03 Jun 21:04');
    expect(formatDateTime(new Date(2025, 8, 9, 7, 5).toISOString())).toBe('09 Sep 07:05');
    expect(formatDateTime(new Date(2025, 11, 31, 0, 0).toISOString())).toBe('31 Dec 00:00');
  });
});
