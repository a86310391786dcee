// The mod library commands: scan_local_mods (the inventory), verify_mod and repair_mod
// (manifest check and quarantine), set_mod_user_state (the game's per-addon flags) and
// migrate_library and plan_library_move (move the library to a folder, and what that takes) and
// library_space (free space beside the library and the version cache's own bytes).
// Handlers are thin: the shared lookups live in app/library/inventory.hpp.
//
// Thread safety: every handler runs on its own task thread and may run beside the others.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/library/library_move.hpp"
#include "bridge/command_table.hpp"
#include "app/task_runner.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

// The answer of verify_mod and repair_mod.
struct VerifyResult {
  std::string guid;  // exactly as the caller passed it
  bool ok = false;
  uint64_t checkedFiles = 0;
  std::vector<std::string> badFiles;  // one problem line per file, in listing order
  std::optional<std::string> detail;
};

// {"guid", "ok", "checkedFiles", "badFiles", "detail"}, in that order.
Json to_json(const VerifyResult& result);

// Array of LocalMod. Never fails.
bridge::CommandResult scan_local_mods(app::SharedState& state);

// Checks every "<target>_manifest.json" of the mod's directory against its target file; the
// hashing runs on the blocking pool. While it runs, "verify-progress" events {"guid",
// "filesDone", "filesTotal", "bytesDone", "bytesTotal"} go out, at most 10 a second. Errors:
// "Mod {guid} not found in any addon directory.", "Cannot read mod directory ({error})",
// "Verification task failed ({error})", "A verification of this mod is already running.",
// kVerifyCancelledMessage after cancel_verify.
bridge::CommandResult verify_mod(app::SharedState& state, const std::string& guid);

// Asks the running verification of `guid` to stop; true when one was running.
bridge::CommandResult cancel_verify(app::SharedState& state, const std::string& guid);

inline constexpr char kVerifyCancelledMessage[] = "Verification cancelled";
inline constexpr char kVerifyProgressEvent[] = "verify-progress";

// How far one verification has come: manifests checked of those that parsed, and bytes of their
// target files done (read, or passed over whole when a size differs) of their sizes on disk.
struct VerifyProgress {
  uint64_t filesDone = 0;
  uint64_t filesTotal = 0;
  uint64_t bytesDone = 0;
  uint64_t bytesTotal = 0;
};

// Watching a verification: `report` is called at most once per 100 ms of `clock` (from any
// worker thread, one call at a time); when `stop` becomes true the run ends within one read
// block with kVerifyCancelledMessage.
struct VerifyWatch {
  std::function<void(const VerifyProgress&)> report;
  const std::atomic<bool>* stop = nullptr;
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

// The check of verify_mod on one directory. The listing and the manifests are read on the
// calling thread; the data files are hashed on `pool`, several at once (on the calling thread
// when there is no pool). Lines keep the listing order whatever order the files finish in.
// Problem lines:
//   "<manifest> (unreadable manifest)", "<manifest> (malformed manifest)",
//   "<target> (missing)", "<target> (size <actual>, expected <expected>)",
//   "<target> (sha512 mismatch)", "<target> (io: <system message>)".
// The target is the manifest's name without "_manifest.json", cut at its last underscore.
std::expected<VerifyResult, std::string> verify_addon_dir(const std::filesystem::path& dir, const std::string& guid,
                                                          app::TaskRunner* pool = nullptr,
                                                          const VerifyWatch* watch = nullptr);

// Quarantines every copy of the mod (library and game folder): each directory is renamed to
// "<name>.corrupt-<unix seconds>" beside it. The
// detail names the new path of a single copy, else which copies ("Quarantined 2 copies:
// library, game folder — …"); when some but not all renames fail, "ok" is false and the detail
// says which. Errors: "Mod {guid} not found — nothing to repair.", "Could not quarantine addon
// directory ({error})" (nothing was moved).
bridge::CommandResult repair_mod(app::SharedState& state, const std::string& guid);

// Sets the game's "m_bIsEnabled" / "m_bIsFavorite" of one addon (absent = unchanged),
// normalises the file (sorted keys, two-space indentation, missing keys added) and replaces it
// through "<name>.json.tmp". A GUID that could name another file is refused. A file that is
// not JSON starts over from the defaults; one that is JSON but cannot be edited safely (not an
// object, nested deeper than the reader allows, a repeated key) is refused with
// kSettingsUnchangedMessage + reason + ")" and left as it is.
bridge::CommandResult set_mod_user_state(app::SharedState& state, const std::string& guid,
                                         std::optional<bool> enabled, std::optional<bool> favorite);

// Makes `new_dir` the library: on a first move copies the game addons tree into
// `new_dir`/addons, on a later one takes those and the whole library (addons, version cache,
// profile links; see app/library/library_move.hpp), step by step with "migrate-progress" events, then sets and
// saves `libraryDir`. Refuses, before anything is copied, a target without room for it ("Not
// enough free space in …"), a destination inside the folder it copies, and a second move
// while one runs.
bridge::CommandResult migrate_library(app::SharedState& state, const std::string& new_dir);

// What a move to `new_dir` would take: {"wholeLibrary", "source", "files", "neededBytes",
// "freeBytes" (null when the system cannot tell), "cutOffMove" ({"folder", "files"}: copies a
// cut-off move left in another folder, else null)}. Errors: those of planning a move.
bridge::CommandResult plan_library_move(app::SharedState& state, const std::string& new_dir);
// Removes the copies a cut-off move left in its folder (only what it wrote; see
// app/library/move_journal.hpp): {"folder", "removed"}. Refused while a move runs.
bridge::CommandResult remove_cut_off_copies(app::SharedState& state);

inline constexpr char kNoUserProfileMessage[] = "No Reforger user profile found — start the game once first.";
inline constexpr char kSettingsUnchangedMessage[] = "Settings file left unchanged (";
inline constexpr char kMoveRunningMessage[] = "A library move is already running.";
using app::kDestinationInsideSourceMessage;

// The quarantined folders of both addons roots: [{"name", "path", "source", "guid" (from the
// name, or null), "sizeBytes"}], library first. Sizes count files below each folder, links by
// their own length, never followed.
bridge::CommandResult list_quarantined(app::SharedState& state);

// Deletes the quarantined folders at `paths`, each of which must be one listed by
// list_quarantined (anything else is refused before anything is deleted); a link met inside is
// removed itself, its target left alone. Result {"deleted", "freedBytes"}. Errors: "Not a
// quarantined folder: {path}", "Could not delete {path} ({error})" (those before it are gone).
bridge::CommandResult delete_quarantined(app::SharedState& state, const std::vector<std::string>& paths);

// Makes `new_dir` the library without copying anything: creates `new_dir`/addons, sets and
// saves `libraryDir`; the inventory goes on reading the game's addons folder beside it.
// Errors: the absolute-path message, "The new library folder cannot lie inside the game addons
// directory.", "Cannot create the library folder ({error})", the configuration's write message.
bridge::CommandResult start_empty_library(app::SharedState& state, const std::string& new_dir);

// A folder to offer for a new library: "TWLauncher/Library" in the home folder; null when
// the home folder is unknown.
bridge::CommandResult suggest_library_dir(app::SharedState& state);

void register_mods(bridge::CommandTable& table);

}  // namespace tw::commands
