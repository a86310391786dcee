// The mod library commands: scan_local_mods (the inventory), verify_mod and repair_mod
// (manifest check and quarantine), set_mod_user_state (the game's per-addon flags) and
// migrate_library and plan_library_move (move the library to a folder, and what that takes) and
// library_space (free space beside the library and the version cache's own bytes).
// Handlers are thin: the work is the library room's (app/library/: inventory, verify_run,
// quarantine, addon_settings, library_move and library_move_run, empty_library, library_space).
//
// Thread safety: every handler runs on its own task thread and may run beside the others.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/library/addon_settings.hpp"
#include "app/library/inventory.hpp"
#include "app/library/library_move.hpp"
#include "app/library/library_move_run.hpp"
#include "app/library/quarantine.hpp"
#include "app/library/verify_run.hpp"
#include "bridge/command_table.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

// Every installed mod (app/library/inventory.hpp). Never fails.
std::vector<app::LocalMod> scan_local_mods(app::SharedState& state);

// The verification of app/library/verify_run.hpp (run_verification): its VerifyResult, or its
// errors.
std::expected<app::VerifyResult, std::string> verify_mod(app::SharedState& state, const std::string& guid);

// Asks the running verification of `guid` to stop; true when one was running.
bool cancel_verify(app::SharedState& state, const std::string& guid);

// The repair of app/library/quarantine.hpp (repair_mod_copies): its VerifyResult, or its errors.
std::expected<app::VerifyResult, std::string> repair_mod(app::SharedState& state, const std::string& guid);

// Sets the game's "m_bIsEnabled" / "m_bIsFavorite" of one addon (absent = unchanged; see
// app/library/addon_settings.hpp), or the edit's error.
std::expected<void, std::string> set_mod_user_state(app::SharedState& state, const std::string& guid,
                                                    std::optional<bool> enabled, std::optional<bool> favorite);

// Makes `new_dir` the library (app/library/library_move_run.hpp, run_library_move), or the
// move's error.
std::expected<void, std::string> migrate_library(app::SharedState& state, const std::string& new_dir);

// What a move to `new_dir` would take (app::ShownMovePreview: the whole library or not, the
// source, files, bytes needed and free, and the copies a cut-off move left in another folder).
// Errors: those of planning a move.
std::expected<app::ShownMovePreview, std::string> plan_library_move(app::SharedState& state,
                                                                    const std::string& new_dir);
// Removes the copies a cut-off move left in its folder (only what it wrote; see
// app/library/move_journal.hpp): the folder and how many were removed. Refused while a move runs.
std::expected<app::ShownCutOffRemoval, std::string> remove_cut_off_copies(app::SharedState& state);

using app::kNoUserProfileMessage;
using app::kSettingsUnchangedMessage;
using app::kDestinationInsideSourceMessage;
using app::kMoveRunningMessage;

// The quarantined folders of app/library/quarantine.hpp, library first, paths as shown.
std::vector<app::ShownQuarantinedFolder> list_quarantined(app::SharedState& state);

// Deletes the quarantined folders at `paths`, each one listed by list_quarantined (see
// delete_quarantined_folders): how many and the bytes freed, or its errors.
std::expected<app::QuarantineRemoval, std::string> delete_quarantined(app::SharedState& state,
                                                                      const std::vector<std::string>& paths);

// Makes `new_dir` the library without copying anything: creates `new_dir`/addons, sets and
// saves `libraryDir`; the inventory goes on reading the game's addons folder beside it.
// Errors: the absolute-path message, "The new library folder cannot lie inside the game addons
// directory.", "Cannot create the library folder ({error})", the configuration's write message.
std::expected<void, std::string> start_empty_library(app::SharedState& state, const std::string& new_dir);

// A folder to offer for a new library, as shown: "TWLauncher/Library" in the home folder; none
// when the home folder is unknown.
std::optional<std::string> suggest_library_dir(app::SharedState& state);

void register_mods(bridge::CommandTable& table);

}  // namespace tw::commands
