#include "app/config/app_state.hpp"

#include <filesystem>
#include <system_error>

#include "app/shared_state.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace {

// The anti-cheat ships as a folder beside the game executable; a game folder without it cannot
// join protected servers, so the page reports what is on disk rather than assuming it.
std::optional<bool> battleye_present(const AppConfig& config, const std::optional<SteamInfo>& steam) {
  std::optional<std::string> game = config.gamePath;
  if (!game || game->empty()) game = steam ? steam->gamePath : std::nullopt;
  if (!game || game->empty()) return std::nullopt;
  std::error_code ec;
  return std::filesystem::is_directory(core::path_from_utf8(*game) / "BattlEye", ec);
}

}  // namespace

Json to_json(const AppState& state) {
  Json j = Json::object();
  j["config"] = to_json(state.config);
  j["steam"] = state.steam ? to_json(*state.steam) : Json(nullptr);
  j["firstRun"] = state.first_run;
  j["version"] = state.version;
  j["battlEyePresent"] = state.battleye_present ? Json(*state.battleye_present) : Json(nullptr);
  return j;
}

AppState app_state(const SharedState& state) {
  auto steam = state.steam.get();
  AppState answer{.config = state.config.snapshot(), .steam = std::move(steam), .first_run = state.first_run,
                  .version = kAppVersion};
  answer.battleye_present = battleye_present(answer.config, answer.steam);
  return answer;
}

}  // namespace tw::app
