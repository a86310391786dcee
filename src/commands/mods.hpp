// The mod library commands: scan_local_mods (the inventory), verify_mod and repair_mod
// (manifest check and quarantine), set_mod_user_state (the game's per-addon flags) and
// migrate_library (copy the game's addons into a library folder and make it the library) and
// library_space (free space beside the library and the version cache's own bytes).
// Handlers are thin: the shared lookups live in app/inventory.hpp.
//
// Thread safety: every handler runs on its own task thread and may run beside the others.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command_table.hpp"
#include "bridge/task_runner.hpp"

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
// hashing runs on the blocking pool. Errors: "Mod {guid} not found in any addon directory.",
// "Cannot read mod directory ({error})", "Verification task failed ({error})".
bridge::CommandResult verify_mod(app::SharedState& state, const std::string& guid);

// The check of verify_mod on one directory. The listing and the manifests are read on the
// calling thread; the data files are hashed on `pool`, several at once (on the calling thread
// when there is no pool). Lines keep the listing order whatever order the files finish in.
// Problem lines:
//   "<manifest> (unreadable manifest)", "<manifest> (malformed manifest)",
//   "<target> (missing)", "<target> (size <actual>, expected <expected>)",
//   "<target> (sha512 mismatch)", "<target> (io: <system message>)".
// The target is the manifest's name without "_manifest.json", cut at its last underscore.
std::expected<VerifyResult, std::string> verify_addon_dir(const std::filesystem::path& dir, const std::string& guid,
                                                          bridge::TaskRunner* pool = nullptr);

// Renames the mod's directory to "<name>.corrupt-<unix seconds>" beside it. Errors:
// "Mod {guid} not found — nothing to repair.", "Could not quarantine addon directory ({error})".
bridge::CommandResult repair_mod(app::SharedState& state, const std::string& guid);

// Sets the game's "m_bIsEnabled" / "m_bIsFavorite" of one addon (absent = unchanged),
// normalises the file (sorted keys, two-space indentation, missing keys added) and replaces it
// through "<name>.json.tmp". A GUID that could name another file is refused.
bridge::CommandResult set_mod_user_state(app::SharedState& state, const std::string& guid,
                                         std::optional<bool> enabled, std::optional<bool> favorite);

// Copies the game addons tree into `new_dir`/addons file by file with "migrate-progress"
// events, then sets and saves `libraryDir`. Refuses a destination inside the game addons
// folder and a second move while one runs.
bridge::CommandResult migrate_library(app::SharedState& state, const std::string& new_dir);

inline constexpr char kNoUserProfileMessage[] = "No Reforger user profile found — start the game once first.";
inline constexpr char kMoveRunningMessage[] = "A library move is already running.";
inline constexpr char kDestinationInsideSourceMessage[] =
    "The new library folder cannot lie inside the game addons directory.";

void register_mods(bridge::CommandTable& table);

}  // namespace tw::commands
