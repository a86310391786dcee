// The game launch commands: launch_game (start Steam detached with the game's command line,
// see app/launch/launch_args.hpp) and game_status (whether the game's executable is running).
//
// Thread safety: launch_game runs on its own task and reads only snapshots (configuration,
// Steam slot, profiles); game_status runs on the main thread. Neither keeps state.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "app/launch/launch_args.hpp"
#include "bridge/command_table.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

inline constexpr char kSteamNotDetectedMessage[] = "Steam not detected — set the Steam path in Settings.";
inline constexpr char kGameExecutable[] = "ArmaReforgerSteam.exe";
// Sent after each launch whose Steam start succeeded: {"at", "connect", "profileId"}.
inline constexpr char kGameLaunchedEvent[] = "game-launched";

// The extraParams of the first profile whose id is exactly `profile_id`; nothing when there is
// no such profile (or the profiles cannot be read).
using ProfileParamsLookup = std::function<std::optional<std::string>(const std::string& profile_id)>;

// LaunchResult of starting the Steam executable (the configured steamExe, even an empty one;
// else the detected one) with build_launch_args. A start that fails is still a result: ok
// false, error "Steam refused to start (<system text>)". The only errors are the request's
// refusal and kSteamNotDetectedMessage, when no Steam executable is known.
std::expected<app::LaunchResult, std::string> start_game(app::SharedState& state, const app::LaunchRequest& request,
                                                         const ProfileParamsLookup& profile_extra_params);

// The arguments of launch_game.
struct LaunchGameArgs {
  app::LaunchRequest req;
};

// What launch_game answers: the start, and why the journal could not be written when a start
// that succeeded could not be recorded.
struct LaunchOutcome {
  app::LaunchResult start;
  std::optional<std::string> journalError;
};
// The LaunchResult's members, then "journalError" only when there is one.
Json to_json(const LaunchOutcome& outcome);

// start_game with the stored profiles' extraParams (read afresh; a damaged file reads as none).
// A start that succeeded is added to the launch journal and announced as kGameLaunchedEvent.
std::expected<LaunchOutcome, std::string> launch_game(app::SharedState& state, const LaunchGameArgs& args);

// "running" while a process whose executable name is kGameExecutable (ASCII letters in any
// case, exactly that length) runs, else "notRunning". The process list is taken afresh.
bridge::CommandResult game_status(app::SharedState& state);

// Registers launch_game (task) and game_status (main thread).
void register_launch(bridge::CommandTable& table);

}  // namespace tw::commands
