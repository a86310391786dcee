#include "commands/launch.hpp"

#include "app/launch/game_start.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

std::expected<LaunchOutcome, std::string> launch_game(app::SharedState& state, const LaunchGameArgs& args) {
  return app::launch_and_record(state, args.req);
}

bridge::CommandResult game_status(app::SharedState& state) {
  return Json(app::game_running(state) ? "running" : "notRunning");
}

void register_launch(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("launch_game", RunsOn::Task,
            {bridge::arg("req", ArgKind::Object, &LaunchGameArgs::req, app::launch_request_from_json)}, launch_game);
  table.add("game_status", RunsOn::MainThread, game_status);
}

}  // namespace tw::commands
