#include "commands/diagnostics.hpp"

#include <chrono>

#include "app/diagnostics/diag_bundle.hpp"
#include "app/diagnostics/log_sessions.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

bridge::CommandResult get_log_sessions(app::SharedState& state) {
  auto sessions = app::log_sessions(state);
  if (!sessions) return std::unexpected(sessions.error());
  Json out = Json::array();
  for (const auto& session : *sessions) out.push_back(app::to_json(session));
  return out;
}

bridge::CommandResult get_crash_summary(app::SharedState& state, const std::string& dir_name) {
  auto summary = app::crash_summary(state, dir_name);
  if (!summary) return std::unexpected(summary.error());
  return app::to_json(*summary);
}

bridge::CommandResult export_diag_bundle(app::SharedState& state) {
  auto path = app::export_diag_bundle(state, std::chrono::system_clock::now());
  if (!path) return std::unexpected(path.error());
  return Json(state.platform->display_path(*path));
}

void register_diagnostics(bridge::CommandTable& table) {
  using bridge::RunsOn;
  table.add("get_log_sessions", RunsOn::MainThread, {},
            [](app::SharedState& state, const bridge::Args&) { return get_log_sessions(state); });
  // Reading logs and packing a bundle can take a while on a slow disk: neither holds the
  // main thread.
  table.add("get_crash_summary", RunsOn::Task, {{"dirName", bridge::ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) {
              return get_crash_summary(state, args.string("dirName"));
            });
  table.add("export_diag_bundle", RunsOn::Task, {},
            [](app::SharedState& state, const bridge::Args&) { return export_diag_bundle(state); });
}

}  // namespace tw::commands
