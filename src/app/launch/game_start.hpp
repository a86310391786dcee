// Starting the game: Steam, started detached with the game's command line (launch_args.hpp),
// the launch kept in the journal and announced to the page; and whether the game runs now.
//
// Thread safety: any thread. A launch reads only snapshots (configuration, Steam slot,
// profiles) and keeps no state of its own; the journal guards its own file.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "app/launch/launch_args.hpp"

namespace tw::app {

struct SharedState;

inline constexpr char kGameExecutable[] = "ArmaReforgerSteam.exe";
// Sent after each launch whose Steam start succeeded: {"at", "connect", "profileId"}.
inline constexpr char kGameLaunchedEvent[] = "game-launched";

// The extraParams of the first profile whose id is exactly `profile_id`; nothing when there is
// no such profile (or the profiles cannot be read).
using ProfileParamsLookup = std::function<std::optional<std::string>(const std::string& profile_id)>;

// Starts the Steam executable (steam_client.hpp) with build_launch_args. A start that fails
// is still a result: ok false, error "Steam refused to start (<system text>)". Errors: those of
// check_launch_request, kSteamNotDetectedMessage.
std::expected<LaunchResult, std::string> start_game(SharedState& state, const LaunchRequest& request,
                                                    const ProfileParamsLookup& profile_extra_params);

// What a launch answers: the start, and whether it reached the journal.
struct LaunchOutcome {
  LaunchResult result;
  // Why a launch that started could not be added to the journal; it stays a success.
  std::optional<std::string> journal_error;
};
// The LaunchResult's members, then "journalError" only when there is one.
Json to_json(const LaunchOutcome& outcome);

// start_game with the profiles read afresh from the store (a damaged file reads as none); a
// launch that started is added to the launch journal and sent as kGameLaunchedEvent, whichever
// screen launched, so the frame watches the game from then on.
std::expected<LaunchOutcome, std::string> launch_and_record(SharedState& state, const LaunchRequest& request);

// Whether a process whose executable name is kGameExecutable (ASCII letters in any case, exactly
// that length) runs; the process list is taken afresh.
bool game_running(const SharedState& state);

}  // namespace tw::app
