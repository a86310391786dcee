// The page's own moments, each with its wall clock so that a benchmark can line them up with
// the process's: the performance marks the page sets (a screen's milestones), and when the page
// was first drawn together with its document's milestones (start-up).

import type { Report, TracePage } from './report';

const wallClock = (performance: Performance, at: number) => ((performance.timeOrigin + at) / 1000).toFixed(6);

/** "<name> <ms since the page's start> <t>" for each mark. */
export function installMarks(page: TracePage, report: Report): void {
  if (typeof page.PerformanceObserver === 'undefined') return;
  const performance = page.performance;
  new page.PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      report('page-mark', `${e.name} ${e.startTime.toFixed(1)} ${wallClock(performance, e.startTime)}`);
    }
  }).observe({ entryTypes: ['mark'] });
}

/** The document's milestones, in the order they happen. */
export const DOCUMENT_MILESTONES = [
  'responseStart',
  'responseEnd',
  'domInteractive',
  'domContentLoadedEventEnd',
  'loadEventEnd'
] as const;

/**
 * "<name> <t>" for "first-contentful-paint" (the first frame with text or images) and the other
 * paints, then, once the document has loaded, for each of its milestones.
 */
export function installStartupTiming(page: TracePage, report: Report): void {
  if (typeof page.PerformanceObserver === 'undefined') return;
  const performance = page.performance;
  new page.PerformanceObserver((list) => {
    for (const e of list.getEntries()) report('page-timing', `${e.name} ${wallClock(performance, e.startTime)}`);
  }).observe({ type: 'paint', buffered: true });
  page.addEventListener('load', () => {
    // loadEventEnd is set only once the load event's handlers have returned.
    page.setTimeout(() => {
      const navigation = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming | undefined;
      if (!navigation) return;
      for (const k of DOCUMENT_MILESTONES) report('page-timing', `${k} ${wallClock(performance, navigation[k])}`);
    }, 0);
  });
}
