// The diagnostics commands: get_log_sessions (the game's log folders, newest first),
// get_crash_summary (what went wrong in one of them) and export_diag_bundle (a ZIP for a
// support request). Thin handlers over app/diagnostics/log_sessions.hpp and app/diagnostics/diag_bundle.hpp.
//
// Thread safety: all three run on the main thread; they hold no lock across file I/O.
#pragma once

#include <string>

#include "bridge/command_table.hpp"

namespace tw::commands {

// No arguments; an array of LogSession, newest first (empty when the logs folder is missing).
// Error: "No Documents folder on this system.".
bridge::CommandResult get_log_sessions(app::SharedState& state);

// The CrashSummary of the session `dir_name`. Errors: "Invalid log session name.", "No
// Documents folder on this system.", "Log session NAME not found.".
bridge::CommandResult get_crash_summary(app::SharedState& state, const std::string& dir_name);

// No arguments; writes the bundle as of now and returns its path as the player sees it.
bridge::CommandResult export_diag_bundle(app::SharedState& state);

void register_diagnostics(bridge::CommandTable& table);

}  // namespace tw::commands
