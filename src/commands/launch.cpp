#include "commands/launch.hpp"

#include "app/launch/game_start.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

bridge::CommandResult launch_game(app::SharedState& state, const app::LaunchRequest& request,
                                  const ProfileParamsLookup& profile_extra_params) {
  auto result = app::start_game(state, request, profile_extra_params);
  if (!result) return std::unexpected(std::move(result.error()));
  return app::to_json(*result);
}

bridge::CommandResult game_status(app::SharedState& state) {
  return Json(app::game_running(state) ? "running" : "notRunning");
}

void register_launch(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("launch_game", RunsOn::Task,
            {{"req", ArgKind::Object,
              [](const Json& value) -> std::expected<void, std::string> {
                if (auto req = app::launch_request_from_json(value); !req) return std::unexpected(req.error());
                return {};
              }}},
            [](app::SharedState& state, const bridge::Args& args) -> bridge::CommandResult {
              auto request = app::launch_request_from_json(args["req"]);
              if (!request) return std::unexpected(request.error());
              auto launched = app::launch_and_record(state, *request);
              if (!launched) return std::unexpected(std::move(launched.error()));
              Json result = app::to_json(launched->result);
              // A launch that started stays a success when the journal cannot be written, and says so.
              if (launched->journal_error) result["journalError"] = *launched->journal_error;
              return result;
            });
  table.add("game_status", RunsOn::MainThread, {},
            [](app::SharedState& state, const bridge::Args&) { return game_status(state); });
}

}  // namespace tw::commands
