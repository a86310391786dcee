// The launch journal: one record per successful game launch (when, which profile, which server,
// and each mod with the exact version that was linked), the last 200 kept, plus the one revert
// that can still be undone. Also the pure rules built on it: which log session belongs to which
// launch, what changed between two launches, and which earlier launch was the last good one.
//
// File form (UTF-8 JSON, keys in this order):
//   {"entries": [{"at", "localAt", "profileId", "connect", "mods": [{"guid","name","version"}]}],
//    "undo": null | {"profileId", "goodAt", "previous": [{"guid","name","version"}]}}
// "at" is RFC 3339 UTC; "localAt" is "YYYY-MM-DDThh:mm:ss" in the player's zone, the form the
// game's log folders are named in, so the two compare without a zone database.
//
// Pure functions; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw::core {

inline constexpr size_t kJournalLimit = 200;
// A log session belongs to a launch only when it started this soon after it.
inline constexpr int64_t kOutcomeWindowSeconds = 10 * 60;

struct JournalMod {
  std::string guid;
  std::string name;
  std::string version;  // the linked version; empty when the addon names none
  bool operator==(const JournalMod&) const = default;
};

struct JournalEntry {
  std::string at;
  std::string localAt;
  std::optional<std::string> profileId;
  std::optional<std::string> connect;
  std::vector<JournalMod> mods;
  bool operator==(const JournalEntry&) const = default;
};

// A profile mod as it stood before a revert (a version of nullopt = not pinned).
struct PinnedMod {
  std::string guid;
  std::string name;
  std::optional<std::string> version;
  bool operator==(const PinnedMod&) const = default;
};

struct RevertUndo {
  std::string profileId;
  std::string goodAt;  // "at" of the launch the profile was reverted to
  std::vector<PinnedMod> previous;
  bool operator==(const RevertUndo&) const = default;
};

struct LaunchJournal {
  std::vector<JournalEntry> entries;  // oldest first
  std::optional<RevertUndo> undo;
  bool operator==(const LaunchJournal&) const = default;
};

// Strict: a syntax error, a duplicate key or a member of the wrong type is an error naming it.
std::expected<LaunchJournal, std::string> parse_launch_journal(std::string_view text);
nlohmann::ordered_json to_json(const LaunchJournal& journal);

// Adds `entry` as the newest, drops the oldest beyond kJournalLimit and ends the undo offer
// (a revert can be undone only until the next launch).
void append_launch(LaunchJournal& journal, JournalEntry entry);

// "YYYY-MM-DDThh:mm:ss" as seconds on a zone-less civil time line; nothing when malformed.
std::optional<int64_t> civil_seconds(std::string_view local_time);

enum class LaunchOutcome { Unknown, Clean, Crash };
std::string_view outcome_name(LaunchOutcome outcome);  // "unknown", "clean", "crash"

struct SessionStart {
  std::string dirName;
  std::string startedAt;  // as log sessions give it: local, no zone
  bool hasCrash = false;
};

struct OutcomeMatch {
  LaunchOutcome outcome = LaunchOutcome::Unknown;
  std::optional<std::string> dirName;  // the session that told
};

// For each entry (same order): the first session that started at or after the launch, within
// kOutcomeWindowSeconds, and before the next launch (a session never speaks for two launches).
std::vector<OutcomeMatch> match_outcomes(const std::vector<JournalEntry>& entries,
                                         const std::vector<SessionStart>& sessions);

// The newest entry before `index` of the same profile whose outcome is Clean.
std::optional<size_t> last_good_before(const std::vector<JournalEntry>& entries,
                                       const std::vector<OutcomeMatch>& outcomes, size_t index);

struct ModChange {
  enum class Kind { Changed, Added, Removed };
  Kind kind = Kind::Changed;
  std::string guid;  // upper case
  std::string name;
  std::string from;  // Changed, Removed
  std::string to;    // Changed, Added
  bool operator==(const ModChange&) const = default;
};

// What differs from `good` to `now` (GUIDs compared in upper case): version changes and added
// mods in the order of `now`, then removed mods in the order of `good`.
std::vector<ModChange> diff_mods(const std::vector<JournalMod>& good, const std::vector<JournalMod>& now);

// "{name} {old} → {new}", "{name} added", "{name} removed".
std::string change_line(const ModChange& change);

std::string ascii_upper(std::string_view text);

}  // namespace tw::core
