// The trace programs for tests and benchmarks, which the launcher injects only when a trace is
// switched on. Built on its own into one self-contained file; the launcher puts its settings (one
// JSON object) in place of the name below.

import { installTraces } from './install';
import type { TracePage, TraceSettings } from './report';

declare const __TW_TRACE_SETTINGS__: TraceSettings;

installTraces(window as TracePage, __TW_TRACE_SETTINGS__);
