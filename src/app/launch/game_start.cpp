#include "app/launch/game_start.hpp"

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "app/launch/launch_checks.hpp"
#include "app/launch/launch_journal.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/shared_state.hpp"
#include "app/steam/steam_client.hpp"
#include "tw/core/expected_macros.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {

namespace {

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::expected<LaunchResult, std::string> start_game(SharedState& state, const LaunchRequest& request,
                                                    const ProfileParamsLookup& profile_extra_params) {
  // The address and mod ids may come from a join link or a server directory: refused before
  // anything is started.
  TW_TRY_VOID(check_launch_request(request));
  const AppConfig config = state.config.snapshot();
  std::optional<std::string> profile_params;
  if (request.profileId && !request.profileId->empty()) profile_params = profile_extra_params(*request.profileId);

  // The folders are written as the game will read them (under Proton: Z:\ and the real path).
  const auto library_path = [&](const std::string& library, std::span<const std::string_view> parts) {
    std::filesystem::path path = core::path_from_utf8(library);
    for (const auto part : parts) path /= core::path_from_utf8(part);
    return state.platform->game_path_argument(path);
  };
  const std::vector<std::string> args = build_launch_args(request, config, profile_params, library_path);

  const auto steam_exe = steam_executable(config, state.steam);
  if (!steam_exe) return std::unexpected(steam_exe.error());

  // A Steam of its own kind (a Flatpak) is started its own way; the arguments stay the same.
  const auto steam = state.platform->steam_command(*steam_exe);
  std::vector<std::string> argv = steam.leading_args;
  argv.insert(argv.end(), args.begin(), args.end());
  LaunchResult result;
  result.command = command_text(steam.program, argv);
  if (auto started = state.platform->start_detached(steam.program, argv); started) {
    result.ok = true;
  } else {
    result.error = "Steam refused to start (" + started.error() + ")";
  }
  return result;
}

Json to_json(const LaunchOutcome& outcome) {
  Json out = to_json(outcome.result);
  if (outcome.journal_error) out["journalError"] = *outcome.journal_error;
  return out;
}

std::expected<LaunchOutcome, std::string> launch_and_record(SharedState& state, const LaunchRequest& request) {
  // The profiles are read afresh for each launch; a damaged file reads as none.
  const auto from_store = [&state](const std::string& id) -> std::optional<std::string> {
    auto profile = find_profile(state.profiles.load(), id);
    if (!profile) return std::nullopt;
    return std::move(profile->extraParams);
  };
  TW_TRY(LaunchResult started, start_game(state, request, from_store));
  LaunchOutcome launch{std::move(started), std::nullopt};
  // The journal is what "Revert to last good" and the session summary read.
  if (launch.result.ok) {
    const auto now = std::chrono::system_clock::now();
    if (auto recorded = record_launch(state, request, now); !recorded) launch.journal_error = recorded.error();
    state.events.emit(kGameLaunchedEvent,
                      Json{{"at", format_rfc3339_utc(std::chrono::floor<std::chrono::seconds>(now))},
                           {"connect", request.connect ? Json(*request.connect) : Json(nullptr)},
                           {"profileId", request.profileId ? Json(*request.profileId) : Json(nullptr)}});
  }
  return launch;
}

bool game_running(const SharedState& state) {
  for (const auto& name : state.platform->running_executable_names()) {
    if (equals_ascii_case_insensitive(name, kGameExecutable)) return true;
  }
  return false;
}

}  // namespace tw::app
