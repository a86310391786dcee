#include "commands/preflight.hpp"

#include "app/launch/preflight.hpp"
#include "app/launch/server_mods_input.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

bridge::CommandResult preflight(app::SharedState& state, const std::vector<core::ServerMod>& server_mods,
                                const std::optional<std::string>& profile_id, bool look_up_sizes) {
  return app::to_json(app::run_preflight(state, server_mods, profile_id, look_up_sizes));
}

void register_preflight(bridge::CommandTable& table) {
  using bridge::ArgKind;
  table.add("preflight", bridge::RunsOn::Task,
            {{"serverMods", ArgKind::Array,
              [](const Json& value) -> std::expected<void, std::string> {
                if (auto mods = app::server_mods_from_json(value); !mods) return std::unexpected(mods.error());
                return {};
              }},
             {"profileId", ArgKind::NullableString},
             {"lookUpSizes", ArgKind::NullableBoolean}},
            [](app::SharedState& state, const bridge::Args& args) -> bridge::CommandResult {
              auto mods = app::server_mods_from_json(args["serverMods"]);
              if (!mods) return std::unexpected(mods.error());
              const Json& profile = args["profileId"];
              const Json& look_up = args["lookUpSizes"];
              return preflight(state, *mods, profile.is_null() ? std::nullopt : std::optional(profile.get<std::string>()),
                               look_up.is_null() || look_up.get<bool>());
            });
}

}  // namespace tw::commands
