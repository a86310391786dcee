// The game's log sessions on disk: one folder per game start under
// Documents/My Games/ArmaReforger/logs, listed newest first, and the crash summary of one of
// them. Only reads the game's files; never writes or deletes anything there. The name parsing
// and the summary rules are the pure pieces of tw/core/logs.hpp.
//
// Thread safety: plain functions over the file system and SharedState's own locks; safe on
// any thread. The game may be writing the files meanwhile: a partly written file is read as
// far as it exists.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/json.hpp"
#include "tw/core/logs.hpp"

namespace tw::app {

struct SharedState;

inline constexpr char kNoDocumentsMessage[] = "No Documents folder on this system.";
inline constexpr char kInvalidLogSessionMessage[] = "Invalid log session name.";
// How much of each log a summary reads: the head of "crash.log" and "error.log" (only their
// first lines are kept) and the tail of "console.log". A log of gigabytes, or a sparse one,
// costs this much and no more.
inline constexpr uint64_t kLogReadBytes = uint64_t{1} << 20;

struct LogSession {
  std::string dirName;    // the folder name, unchanged
  std::string startedAt;  // "YYYY-MM-DDThh:mm:ss", local time, no zone
  bool hasCrash = false;  // "crash.log" is a regular file (not a link) and not empty
  uint64_t sizeBytes = 0;  // regular files directly inside the folder
  bool operator==(const LogSession&) const = default;
};

// {"dirName", "startedAt", "hasCrash", "sizeBytes"}, in that order.
Json to_json(const LogSession& session);

struct CrashSummary {
  std::string dirName;
  core::CrashSummaryFields fields;
};

// {"dirName", "crashLine", "errorLines", "context", "consoleTail"}, in that order; absent
// values as null.
Json to_json(const CrashSummary& summary);

// The logs folder under the game's Documents, whether or not it exists, or nothing when the
// system has no Documents folder. Reuses the Documents folder that Steam detection found (the
// Steam slot) and asks the platform only when the slot has none.
std::optional<std::filesystem::path> game_logs_dir(const SharedState& state);

// The sessions in `logs_dir`, newest first (folder names in descending byte order). A folder
// that cannot be listed gives an empty list; entries that are not folders (links to folders
// included: they are never followed), whose names are not
// valid UTF-8 or do not parse as a session name, or that cannot be read, are left out.
std::vector<LogSession> list_log_sessions(const std::filesystem::path& logs_dir);

// list_log_sessions over game_logs_dir. Error: kNoDocumentsMessage.
std::expected<std::vector<LogSession>, std::string> log_sessions(const SharedState& state);

// Summarises the session `dir_name` from the first kLogReadBytes of its "crash.log" and
// "error.log" and the last kLogReadBytes of its "console.log" (a missing, unreadable or
// non-UTF-8 file, or a link, counts as empty). Errors, checked in this
// order: kInvalidLogSessionMessage for a name that could leave the logs folder,
// kNoDocumentsMessage, "Log session NAME not found." when the folder does not exist or is a
// link (a junction on Windows).
std::expected<CrashSummary, std::string> crash_summary(const SharedState& state, std::string_view dir_name);

}  // namespace tw::app
