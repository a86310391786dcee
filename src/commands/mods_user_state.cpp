// set_mod_user_state: the game's per-addon settings file (app/library/addon_settings.hpp).
#include "app/library/addon_settings.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"

namespace tw::commands {

bridge::CommandResult set_mod_user_state(app::SharedState& state, const std::string& guid,
                                         std::optional<bool> enabled, std::optional<bool> favorite) {
  if (auto set = app::set_addon_user_state(state, guid, enabled, favorite); !set) {
    return std::unexpected(std::move(set.error()));
  }
  return Json(nullptr);
}

}  // namespace tw::commands
