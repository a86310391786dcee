#include "commands/preflight.hpp"

#include "app/launch/server_mods_input.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

app::PreflightReport preflight(app::SharedState& state, const PreflightArgs& args) {
  return app::run_preflight(state, args.serverMods, args.profileId, args.lookUpSizes.value_or(true));
}

void register_preflight(bridge::CommandTable& table) {
  using bridge::arg;
  using bridge::ArgKind;
  table.add("preflight", bridge::RunsOn::Task,
            {arg("serverMods", ArgKind::Array, &PreflightArgs::serverMods, app::server_mods_from_json),
             arg("profileId", ArgKind::NullableString, &PreflightArgs::profileId),
             arg("lookUpSizes", ArgKind::NullableBoolean, &PreflightArgs::lookUpSizes)},
            preflight);
}

}  // namespace tw::commands
