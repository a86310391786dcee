// Which trace programs run, and when. The launcher injects this once, before the page's own
// scripts, so that the stand-in pad is in place before the page first asks for pads and no
// paint or mark is missed. What reads the document (its text, the changes inputs make) starts
// once the document is parsed, after the pad, whose capture of keypad keys must come first.

import { installInputLatency } from './inputLatency';
import { installPad } from './pad';
import { installPageText } from './pageText';
import { createReport, type TracePage, type TraceSettings } from './report';
import { installMarks, installStartupTiming } from './timing';

export function installTraces(page: TracePage, settings: TraceSettings): void {
  const report = createReport(page, settings.handler);
  if (settings.startup) installStartupTiming(page, report);
  if (settings.input) installMarks(page, report);
  if (settings.pad) installPad(page, settings.input ? report : undefined);
  const parsed = () => {
    if (settings.pageText) installPageText(page, report);
    if (settings.input) installInputLatency(page, report);
  };
  if (page.document.readyState === 'loading') {
    page.document.addEventListener('DOMContentLoaded', parsed, { once: true });
  } else {
    parsed();
  }
}
