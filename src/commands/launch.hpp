// The game launch commands: launch_game (app/launch/game_start.hpp) and game_status (whether
// the game's executable is running).
//
// Thread safety: launch_game runs on its own task; game_status runs on the main thread.
#pragma once

#include <expected>
#include <string>

#include "app/launch/game_start.hpp"
#include "app/launch/launch_args.hpp"
#include "app/steam/steam_client.hpp"
#include "bridge/command_table.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

using app::kGameExecutable;
using app::kGameLaunchedEvent;
using app::kSteamNotDetectedMessage;
using app::ProfileParamsLookup;

// The arguments of launch_game.
struct LaunchGameArgs {
  app::LaunchRequest req;
};

using app::LaunchOutcome;

// app::launch_and_record of the request: the start, and why the journal could not be written.
std::expected<LaunchOutcome, std::string> launch_game(app::SharedState& state, const LaunchGameArgs& args);

// "running" while the game runs (app::game_running), else "notRunning".
bridge::CommandResult game_status(app::SharedState& state);

// Registers launch_game (task; app::launch_and_record, a failed journal write adds
// "journalError" to the result) and game_status (main thread).
void register_launch(bridge::CommandTable& table);

}  // namespace tw::commands
