// The diagnostics commands: get_log_sessions (the game's log folders, newest first),
// get_crash_summary (what went wrong in one of them) and export_diag_bundle (a ZIP for a
// support request). Thin handlers over app/diagnostics/log_sessions.hpp and app/diagnostics/diag_bundle.hpp.
//
// Thread safety: get_log_sessions runs on the main thread, the other two as tasks; none holds a
// lock across file I/O.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/diagnostics/log_sessions.hpp"
#include "bridge/command_table.hpp"

namespace tw::commands {

// No arguments; an array of LogSession, newest first (empty when the logs folder is missing).
// Error: "No Documents folder on this system.".
std::expected<std::vector<app::LogSession>, std::string> get_log_sessions(app::SharedState& state);

// The arguments of get_crash_summary: the session's folder name.
struct CrashSummaryArgs {
  std::string dirName;
};

// The CrashSummary of the session `dirName`. Errors: "Invalid log session name.", "No
// Documents folder on this system.", "Log session NAME not found.".
std::expected<app::CrashSummary, std::string> get_crash_summary(app::SharedState& state, const CrashSummaryArgs& args);

// No arguments; writes the bundle as of now and returns its path as the player sees it.
std::expected<std::string, std::string> export_diag_bundle(app::SharedState& state);

void register_diagnostics(bridge::CommandTable& table);

}  // namespace tw::commands
