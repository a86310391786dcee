// The application-state commands: `get_app_state` (the page's start-up load) and `save_config`
// (the Settings and Servers screens replace the whole configuration and write it).
//
// Thread safety: both run on the main thread; they touch SharedState only through its locks.
#pragma once

#include "bridge/command_table.hpp"

namespace tw::commands {

// No arguments; returns AppState. Never fails.
bridge::CommandResult get_app_state(app::SharedState& state, const bridge::Args& args);

// Argument `config` (an AppConfig the bridge has already checked): replaces the whole
// in-memory configuration, then writes the file. Returns null, the poisoned-lock message, or
// the write's error; after a failed write the new values stay in memory.
bridge::CommandResult save_config(app::SharedState& state, const bridge::Args& args);

void register_app_state(bridge::CommandTable& table);

}  // namespace tw::commands
