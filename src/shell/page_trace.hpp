// The page's traces for tests and benchmarks (the lines trace.hpp lists as "page-…" and
// "input-to-frame"), and the stand-in pad. Their program is written in TypeScript beside the
// page (ui/src/lib/trace/) and built by the page's build into one file embedded with the page's
// other files; the window injects it, with the switched-on traces as its settings, only when
// one of them is on. It reports through the one script-message handler kTraceMessageHandler,
// each message an object {kind, text} whose kind names the trace line.
//
// Thread safety: pure functions over constant data; a PageTraceReader belongs to one thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw::shell {

inline constexpr std::string_view kTraceScriptPath = "/tw-trace.js";
// The name in the built program that the settings object replaces; the build makes sure it
// occurs exactly once.
inline constexpr std::string_view kTraceSettingsName = "__TW_TRACE_SETTINGS__";
inline constexpr char kTraceMessageHandler[] = "twTrace";

struct PageTraces {
  bool page_text = false;  // the page's text, where the focus is, and what the engine offers
  bool input = false;      // input-to-frame times and the page's performance marks
  bool pad = false;        // the stand-in pad (with `input`, its D-pad presses are timed)
  bool startup = false;    // the first paint and the document's milestones

  bool any() const { return page_text || input || pad || startup; }
};

// `built` with its settings name replaced by the traces as a JSON object; nothing when `built`
// does not hold the name exactly once.
std::optional<std::string> fill_trace_script(std::string_view built, const PageTraces& traces);

// The program from the embedded build; nothing when no trace is on or the build carries no
// usable program.
std::optional<std::string> trace_script(const PageTraces& traces);

struct TraceLine {
  std::string what;
  std::string detail;
};

// Turns the program's messages into trace lines: the texts of the page, its focus and its
// probes as JSON strings, times as they come. A kind that is unknown or whose trace is off
// gives nothing, and so does page text that repeats the last one reported.
class PageTraceReader {
 public:
  explicit PageTraceReader(PageTraces traces) : traces_(traces) {}

  std::optional<TraceLine> read(std::string_view kind, std::string text);

 private:
  PageTraces traces_;
  std::string last_page_text_;
};

}  // namespace tw::shell
