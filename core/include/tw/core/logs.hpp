// The pure parts of the game's log sessions: reading a session folder's name
// ("logs_2025-01-31_21-05-09", one folder per game start, named after the local start time),
// checking a requested session name before it is joined to the logs folder, and summarising
// the texts of "crash.log", "error.log" and "console.log". Listing folders and reading the
// files is the caller's job.
//
// Pure functions; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::core {

// At most this many lines of the error log and of the console log's tail are kept.
inline constexpr size_t kMaxErrorLines = 20;
inline constexpr size_t kConsoleTailLines = 40;
// A kept line longer than this is cut to it (at a character boundary): a log line of megabytes
// (a sparse file of NULs is one line) must not travel whole to the page.
inline constexpr size_t kMaxLineBytes = 4096;

// Reads a session folder name of the form "logs_" + Y-M-D + "_" + h-m-s. Each of the six
// pieces must be an unsigned 32-bit decimal number: ASCII digits only (no sign, no spaces,
// not empty; leading zeros are fine) with a value of at most 4294967295. Month 1-12, day 1-31,
// hour 0-23, minute and second 0-59; the year is not checked. The date part ends at the
// first "_", so anything after the seconds ("21-05-09_extra") makes the name invalid.
// Returns the local start time as "YYYY-MM-DDThh:mm:ss" (the year padded to at least four
// digits, the others to two), or std::nullopt when the name does not parse.
std::optional<std::string> parse_log_session_name(std::string_view dir_name);

// False for a session name that could leave the logs folder or name something else when
// joined to it: one containing "/", "\", ":" or "..", and also an empty name, "." and a name
// holding a NUL byte.
bool is_safe_log_session_name(std::string_view name);

// The crash summary of one session, without its folder name.
struct CrashSummaryFields {
  // The first line of the crash log that is neither blank nor a separator (only "=", "-",
  // "*" and "#"), trimmed.
  std::optional<std::string> crashLine;
  // The first kMaxErrorLines non-blank lines of the error log, trimmed, in file order.
  std::vector<std::string> errorLines;
  // One of two fixed hint sentences when the texts match a known failure pattern.
  std::optional<std::string> context;
  // The last kConsoleTailLines lines of the console log, untrimmed, blank lines included.
  std::vector<std::string> consoleTail;

  friend bool operator==(const CrashSummaryFields&, const CrashSummaryFields&) = default;
};

// Summarises the three texts (UTF-8; the caller passes "" for a missing, unreadable or
// non-UTF-8 file). Lines end at LF; one CR right before an LF is dropped; a final LF does not
// start an empty last line. Trimming removes Unicode White_Space at both ends: U+0009-U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
// The hint is searched in the whole crash and error texts but only in the console's tail.
// Every kept line (crashLine, errorLines, consoleTail) is cut to its first kMaxLineBytes.
CrashSummaryFields summarize_crash(std::string_view crash_text, std::string_view error_text,
                                   std::string_view console_text);

}  // namespace tw::core
