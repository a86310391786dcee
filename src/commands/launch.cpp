#include "commands/launch.hpp"

#include <chrono>
#include <filesystem>

#include "app/launch/launch_checks.hpp"
#include "app/launch/launch_journal.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/shared_state.hpp"
#include "tw/core/expected_macros.hpp"
#include "tw/core/utf8.hpp"

namespace tw::commands {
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

std::expected<app::LaunchResult, std::string> start_game(app::SharedState& state, const app::LaunchRequest& request,
                                                         const ProfileParamsLookup& profile_extra_params) {
  // The address and mod ids may come from a join link or a server directory: refused before
  // anything is started.
  TW_TRY_VOID(app::check_launch_request(request));
  const app::AppConfig config = state.config.snapshot();
  std::optional<std::string> profile_params;
  if (request.profileId && !request.profileId->empty()) profile_params = profile_extra_params(*request.profileId);

  // The folders are written as the game will read them (under Proton: Z:\ and the real path).
  const auto library_path = [&](const std::string& library, std::span<const std::string_view> parts) {
    std::filesystem::path path = core::path_from_utf8(library);
    for (const auto part : parts) path /= core::path_from_utf8(part);
    return state.platform->game_path_argument(path);
  };
  const std::vector<std::string> args = app::build_launch_args(request, config, profile_params, library_path);

  std::string steam_exe;
  if (config.steamExe) {
    steam_exe = *config.steamExe;
  } else if (const auto detected = state.steam.get()) {
    steam_exe = detected->steamExe;
  } else {
    return std::unexpected(std::string(kSteamNotDetectedMessage));
  }

  // A Steam of its own kind (a Flatpak) is started its own way; the arguments stay the same.
  const auto steam = state.platform->steam_command(steam_exe);
  std::vector<std::string> argv = steam.leading_args;
  argv.insert(argv.end(), args.begin(), args.end());
  app::LaunchResult result;
  result.command = app::command_text(steam.program, argv);
  if (auto started = state.platform->start_detached(steam.program, argv); started) {
    result.ok = true;
  } else {
    result.error = "Steam refused to start (" + started.error() + ")";
  }
  return result;
}

Json to_json(const LaunchOutcome& outcome) {
  Json out = app::to_json(outcome.start);
  if (outcome.journalError) out["journalError"] = *outcome.journalError;
  return out;
}

std::expected<LaunchOutcome, std::string> launch_game(app::SharedState& state, const LaunchGameArgs& args) {
  const app::LaunchRequest& request = args.req;
  const auto from_store = [&state](const std::string& id) -> std::optional<std::string> {
    auto profile = app::find_profile(app::load_profiles(state), id);
    if (!profile) return std::nullopt;
    return std::move(profile->extraParams);
  };
  TW_TRY(app::LaunchResult start, start_game(state, request, from_store));
  LaunchOutcome outcome{std::move(start), std::nullopt};
  if (!outcome.start.ok) return outcome;
  // The journal is what "Revert to last good" and the session summary read; a launch that
  // started stays a success when it cannot be written, and says so.
  const auto now = std::chrono::system_clock::now();
  if (auto recorded = app::record_launch(state, request, now); !recorded) outcome.journalError = recorded.error();
  // Whichever screen launched, the frame watches the game from here on.
  state.events.emit(kGameLaunchedEvent,
                    Json{{"at", app::format_rfc3339_utc(std::chrono::floor<std::chrono::seconds>(now))},
                         {"connect", request.connect ? Json(*request.connect) : Json(nullptr)},
                         {"profileId", request.profileId ? Json(*request.profileId) : Json(nullptr)}});
  return outcome;
}

bridge::CommandResult game_status(app::SharedState& state) {
  for (const auto& name : state.platform->running_executable_names()) {
    if (equals_ascii_case_insensitive(name, kGameExecutable)) return Json("running");
  }
  return Json("notRunning");
}

void register_launch(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("launch_game", RunsOn::Task,
            {bridge::arg("req", ArgKind::Object, &LaunchGameArgs::req, app::launch_request_from_json)}, launch_game);
  table.add("game_status", RunsOn::MainThread, game_status);
}

}  // namespace tw::commands
