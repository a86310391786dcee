// The launch journal on disk ("launch-journal.json" beside "profiles.json") and what the
// launcher reads from it: the record of a launch, each launch's outcome from the game's log
// sessions, and the change since the last good launch of a crashed session's profile.
//
// Written like the other files the launcher owns: a flushed sibling ".tmp" renamed over the
// file, so a process killed at any moment leaves the old journal or the new one.
//
// `LaunchJournalStore` is the one writer of the file.
//
// Thread safety: readers may run on any thread and take no lock. Writers (a launch, a revert,
// its undo) each hold an `Edit`, which keeps the store's lock from the read to the last write,
// so one writer's change is never lost under another's.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/json.hpp"
#include "tw/core/launch_journal.hpp"

namespace tw::platform {
class Platform;
}

namespace tw::app {

struct LaunchRequest;  // app/launch/launch_args.hpp
struct SharedState;

// The journal file and the lock its writers share; the path is asked of the platform at each use.
class LaunchJournalStore {
 public:
  explicit LaunchJournalStore(const platform::Platform& platform) : platform_(platform) {}
  LaunchJournalStore(const LaunchJournalStore&) = delete;
  LaunchJournalStore& operator=(const LaunchJournalStore&) = delete;

  // "launch-journal.json" in the launcher's data folder; nothing when the system has none.
  std::optional<std::filesystem::path> path() const;

  // The journal; a missing file is an empty journal. Error: "Cannot read the launch journal (…)"
  // when the file exists but does not read (a caller about to write must not replace it).
  std::expected<core::LaunchJournal, std::string> load() const;

  // One read-change-write: holds the store's lock from `edit()` until `finish()` or its end.
  class Edit {
   public:
    core::LaunchJournal& journal() { return journal_; }
    // Replaces the file with `journal()`. Errors: "No config directory available on this
    // system.", "Cannot write the launch journal (…)".
    std::expected<void, std::string> write();
    // Lets the next writer in; `journal()` stays readable, `write()` may no longer be called.
    void finish() { lock_.unlock(); }

   private:
    friend class LaunchJournalStore;
    Edit(LaunchJournalStore& store, std::unique_lock<std::mutex> lock, core::LaunchJournal journal)
        : store_(&store), lock_(std::move(lock)), journal_(std::move(journal)) {}
    LaunchJournalStore* store_;
    std::unique_lock<std::mutex> lock_;
    core::LaunchJournal journal_;
  };
  // Takes the lock and reads the journal; the read's error when it does not read (the lock is
  // then let go).
  std::expected<Edit, std::string> edit();

 private:
  std::expected<void, std::string> write_locked(const core::LaunchJournal& journal) const;

  const platform::Platform& platform_;
  std::mutex mu_;
};

// Each mod linked in the profile folder of `profile_id`, in the profile's order: its GUID and
// the version the link leads to (the cache folder's name for a cached version, else the
// installed addon's own version). Mods of the profile that are not linked are left out.
std::vector<core::JournalMod> linked_mods(const SharedState& state, std::string_view profile_id);

// Appends the record of a launch made at `when` (call after a successful start).
std::expected<void, std::string> record_launch(SharedState& state, const LaunchRequest& request,
                                               std::chrono::system_clock::time_point when);

// Each journal entry's outcome, from the game's current log sessions (no Documents = unknown).
std::vector<core::OutcomeMatch> launch_outcomes(const SharedState& state, const core::LaunchJournal& journal);

// What a crashed session's card needs: the launch it belongs to, the newest earlier clean
// launch of the same profile, and the changes between them. Nothing when the session belongs
// to no journal entry, that launch had no profile, there is no earlier clean launch, or
// nothing changed.
struct LastGood {
  size_t crashed = 0;  // index into the journal's entries
  size_t good = 0;
  std::vector<core::ModChange> changes;
};
std::optional<LastGood> find_last_good(const core::LaunchJournal& journal,
                                       const std::vector<core::OutcomeMatch>& outcomes, std::string_view dir_name);

// {"dirName", "profileId", "profileName", "crashedAt", "goodAt", "changes": [{"guid", "name",
// "kind", "from", "to", "line"}], "undo": null | {"profileId", "goodAt"}} or null (see above).
// "undo" is the revert that can still be undone, whichever session it came from.
std::expected<Json, std::string> last_good_report(const SharedState& state, std::string_view dir_name);

// The newest launch with its outcome and how long the game ran is the page's business; this
// gives {"at", "connect", "profileId", "outcome", "dirName"} of the newest entry, or null.
Json latest_launch_report(const SharedState& state);

}  // namespace tw::app
