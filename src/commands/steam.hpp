// The detect_steam command: runs detection, refreshes the Steam slot and fills the settings
// the player has not set.
#pragma once

#include "app/config/app_state.hpp"
#include "bridge/command_table.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

// Never fails: returns the application state after detection.
app::AppState detect_steam(app::SharedState& state);

void register_steam(bridge::CommandTable& table);

}  // namespace tw::commands
