// The application-state commands: `get_app_state` (the page's start-up load) and `save_config`
// (the Settings and Servers screens replace the whole configuration and write it).
//
// Thread safety: both run on the main thread; they touch SharedState only through its locks.
#pragma once

#include "app/config/app_state.hpp"
#include "app/config/config_store.hpp"
#include "bridge/command_table.hpp"

namespace tw::commands {

// No arguments; returns the AppState. Never fails.
app::AppState get_app_state(app::SharedState& state);

// The arguments of save_config: the page's whole configuration, read and its kept folders
// checked by the bridge.
struct SaveConfigArgs {
  app::AppConfig config;
};

// Replaces the whole in-memory configuration with `args.config`, then writes the file. Errors:
// the poisoned-lock message or the write's; after a failed write the new values stay in memory.
std::expected<void, std::string> save_config(app::SharedState& state, const SaveConfigArgs& args);

void register_app_state(bridge::CommandTable& table);

}  // namespace tw::commands
