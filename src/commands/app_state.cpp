#include "commands/app_state.hpp"

#include "app/config/app_state.hpp"
#include "app/config/kept_folders.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

bridge::CommandResult get_app_state(app::SharedState& state, const bridge::Args&) {
  return app::app_state_json(state);
}

bridge::CommandResult save_config(app::SharedState& state, const bridge::Args& args) {
  auto config = app::app_config_from_json(args["config"]);
  if (!config) return std::unexpected(config.error());
  if (auto updated = state.config.update([&](app::AppConfig& c) { c = std::move(*config); }); !updated) {
    return std::unexpected(updated.error());
  }
  if (auto written = state.config.write(); !written) return std::unexpected(written.error());
  return Json(nullptr);
}

void register_app_state(bridge::CommandTable& table) {
  table.add("get_app_state", bridge::RunsOn::MainThread, {}, get_app_state);
  table.add("save_config", bridge::RunsOn::MainThread,
            {{"config", bridge::ArgKind::Object,
              [](const Json& value) -> std::expected<void, std::string> {
                auto config = app::app_config_from_json(value);
                if (!config) return std::unexpected(config.error());
                return app::check_kept_folders(*config);
              }}},
            save_config);
}

}  // namespace tw::commands
