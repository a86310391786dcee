// Diagnostic lines on standard error for tests and benchmarks, off unless switched on:
//   TW_TRACE_STARTUP=1     "twlauncher-trace: main <t>"         on entering main
//                          "twlauncher-trace: display-open|page-loading|runtime-ready|window-shown <t>"
//                                                               as start-up passes those steps
//                          "twlauncher-trace: page-ready <t>"   at the page's first get_app_state
//                          "twlauncher-trace: page-timing first-contentful-paint <t>" when the
//                          page is first drawn with text or images, and "page-timing <name> <t>"
//                          for its document's milestones (responseEnd, domInteractive, ...)
//                          "twlauncher-trace: second-start <n>" when a later start hands over n arguments
//   TW_TRACE_PAGE_TEXT=1   "twlauncher-trace: page-text <JSON string>" with the page's visible
//                          text each time it settles after a change; the page's console
//                          messages go to standard output; "twlauncher-trace: page-focus <JSON
//                          string>" with the tag and accessible name of each element that gets focus
//   TW_TRACE_INPUT=1       "twlauncher-trace: input-to-frame <key or click> <ms> <t>" for each
//                          input that changes the page: from the input to the first frame after
//                          it, and the input's wall clock;
//                          "twlauncher-trace: page-mark <name> <ms> <t>" for each performance
//                          mark the page sets (ms since the page's start, and its wall clock)
//   TW_TRACE_PAD=1         the page sees a stand-in gamepad (standard mapping) played from the
//                          keypad keys (as they are with Num Lock off): 8 2 4 6 the D-pad, 5 A,
//                          "." B, 7 X, 9 Y, / and * L1 and R1,
//                          - and + L2 and R2; it is announced with the first press, as a real
//                          pad is. With TW_TRACE_INPUT also "twlauncher-trace: input-to-frame
//                          pad-<up|down|left|right> <ms> <t>" for each D-pad press that moves
//                          the focus: from the pad's state change to the end of the first frame
//                          after the focus moved
//   TW_TRACE_START_SCREEN=servers   the page opens on that screen instead of Home, so that a
//                          benchmark can time a screen from the page's own start (a lower-case
//                          name only; anything else is ignored)
// The lines from the page come from its trace program (page_trace.hpp), injected only when one of
// TW_TRACE_STARTUP, _PAGE_TEXT, _INPUT or _PAD is on.
// <t> is the wall-clock time in seconds since the Unix epoch, with microseconds, so a
// benchmark can compare it with the time it started the process.
//
// Thread safety: `from_environment` once at start; the rest may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tw::shell {

struct Trace {
  bool startup = false;
  bool page_text = false;
  bool input = false;
  bool pad = false;
  // "" for Home, else a screen's path segment ("servers").
  std::string start_screen;

  static Trace from_environment();

  // One line "twlauncher-trace: <what> <detail>".
  static void line(std::string_view what, std::string_view detail);
  // "twlauncher-trace: <what> <t>" when start-up tracing is on.
  void moment(std::string_view what) const;
};

}  // namespace tw::shell
