#include "app/config/app_state.hpp"

#include <filesystem>
#include <system_error>

#include "app/shared_state.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace {

// The anti-cheat ships as a folder beside the game executable; a game folder without it cannot
// join protected servers, so the page reports what is on disk rather than assuming it.
Json battleye_present(const AppConfig& config, const std::optional<SteamInfo>& steam) {
  std::optional<std::string> game = config.gamePath;
  if (!game || game->empty()) game = steam ? steam->gamePath : std::nullopt;
  if (!game || game->empty()) return nullptr;
  std::error_code ec;
  return std::filesystem::is_directory(core::path_from_utf8(*game) / "BattlEye", ec);
}

}  // namespace

Json app_state_json(const SharedState& state) {
  const auto steam = state.steam.get();
  const auto config = state.config.snapshot();
  Json j = Json::object();
  j["config"] = to_json(config);
  j["steam"] = steam ? to_json(*steam) : Json(nullptr);
  j["firstRun"] = state.first_run;
  j["version"] = kAppVersion;
  j["battlEyePresent"] = battleye_present(config, steam);
  return j;
}

}  // namespace tw::app
