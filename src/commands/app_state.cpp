#include "commands/app_state.hpp"

#include "app/config/app_state.hpp"
#include "app/config/kept_folders.hpp"
#include "app/shared_state.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::commands {
namespace {

// The page's configuration as the store keeps it; folders it keeps must be absolute.
std::expected<app::AppConfig, std::string> read_config(const Json& value) {
  TW_TRY(auto config, app::app_config_from_json(value));
  TW_TRY_VOID(app::check_kept_folders(config));
  return config;
}

}  // namespace

app::AppState get_app_state(app::SharedState& state) {
  return app::app_state(state);
}

std::expected<void, std::string> save_config(app::SharedState& state, const SaveConfigArgs& args) {
  TW_TRY_VOID(state.config.update([&](app::AppConfig& c) { c = args.config; }));
  return state.config.write();
}

void register_app_state(bridge::CommandTable& table) {
  using bridge::ArgKind;
  table.add("get_app_state", bridge::RunsOn::MainThread, get_app_state);
  table.add("save_config", bridge::RunsOn::MainThread,
            {bridge::arg("config", ArgKind::Object, &SaveConfigArgs::config, read_config)}, save_config);
}

}  // namespace tw::commands
