// AppState: what the page loads at start (`get_app_state`) and after a detection
// (`detect_steam`): the configuration, the Steam slot, the first-run flag and the version.
//
// Thread safety: reads SharedState through its own locks; call from any thread.
#pragma once

#include <optional>
#include <string>

#include "app/config/config_store.hpp"
#include "app/json.hpp"
#include "app/steam/steam_info.hpp"
#include "app/version.hpp"

namespace tw::app {

struct SharedState;

// What the page loads. `battlEyePresent` says whether the game folder (the configured one, else
// the detected one) holds its "BattlEye" folder; none when no game folder is known.
struct AppState {
  AppConfig config;
  std::optional<SteamInfo> steam;
  bool first_run = false;
  std::string version;
  std::optional<bool> battleye_present;
};

// {"config", "steam" (null when the slot is empty), "firstRun", "version", "battlEyePresent"
// (true, false or null)}, in that order.
Json to_json(const AppState& state);

// The configuration is a snapshot, so a poisoned store shows the defaults.
AppState app_state(const SharedState& state);

}  // namespace tw::app
