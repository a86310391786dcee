#include "commands/diagnostics.hpp"

#include <chrono>

#include "app/diagnostics/diag_bundle.hpp"
#include "app/diagnostics/log_sessions.hpp"
#include "app/shared_state.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::commands {

std::expected<std::vector<app::LogSession>, std::string> get_log_sessions(app::SharedState& state) {
  return app::log_sessions(state);
}

std::expected<app::CrashSummary, std::string> get_crash_summary(app::SharedState& state, const CrashSummaryArgs& args) {
  return app::crash_summary(state, args.dirName);
}

std::expected<std::string, std::string> export_diag_bundle(app::SharedState& state) {
  TW_TRY(const auto path, app::export_diag_bundle(state, std::chrono::system_clock::now()));
  return state.platform->display_path(path);
}

void register_diagnostics(bridge::CommandTable& table) {
  using bridge::RunsOn;
  table.add("get_log_sessions", RunsOn::MainThread, get_log_sessions);
  // Reading logs and packing a bundle can take a while on a slow disk: neither holds the
  // main thread.
  table.add("get_crash_summary", RunsOn::Task,
            {bridge::arg("dirName", bridge::ArgKind::String, &CrashSummaryArgs::dirName)}, get_crash_summary);
  table.add("export_diag_bundle", RunsOn::Task, export_diag_bundle);
}

}  // namespace tw::commands
