#include "commands/steam.hpp"

#include "app/config/app_state.hpp"
#include "app/shared_state.hpp"
#include "app/steam/steam_detect.hpp"

namespace tw::commands {

bridge::CommandResult detect_steam(app::SharedState& state) {
  const auto found = app::detect_steam_info(*state.platform);
  state.steam.set(found);
  if (found && !state.config.poisoned()) {
    // Only settings the player left empty are filled; the write's outcome does not matter here.
    const auto changed = state.config.update([&](app::AppConfig& c) {
      if (!c.steamExe) c.steamExe = found->steamExe;
      if (!c.gamePath) c.gamePath = found->gamePath;
    });
    if (changed) (void)state.config.write();
  }
  return app::app_state_json(state);
}

void register_steam(bridge::CommandTable& table) {
  table.add("detect_steam", bridge::RunsOn::MainThread, detect_steam);
}

}  // namespace tw::commands
