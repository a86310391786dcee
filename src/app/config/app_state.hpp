// AppState: what the page loads at start (`get_app_state`) and after a detection
// (`detect_steam`): the configuration, the Steam slot, the first-run flag and the version.
//
// Thread safety: reads SharedState through its own locks; call from any thread.
#pragma once

#include "app/json.hpp"
#include "app/version.hpp"

namespace tw::app {

struct SharedState;

// {"config", "steam" (null when the slot is empty), "firstRun", "version", "battlEyePresent"}, in
// that order. The configuration is a snapshot, so a poisoned store shows the defaults.
// `battlEyePresent` says whether the game folder (the configured one, else the detected one)
// holds its "BattlEye" folder: true or false, or null when no game folder is known.
Json app_state_json(const SharedState& state);

}  // namespace tw::app
