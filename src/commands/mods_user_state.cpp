// set_mod_user_state: the game's per-addon settings file (app/library/addon_settings.hpp).
#include "app/library/addon_settings.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"

namespace tw::commands {

std::expected<void, std::string> set_mod_user_state(app::SharedState& state, const std::string& guid,
                                                    std::optional<bool> enabled, std::optional<bool> favorite) {
  // Both optionals are passed on unresolved: turning an empty one into false here would switch off
  // a flag the caller did not mention.
  return app::set_addon_user_state(state, guid, enabled, favorite);
}

}  // namespace tw::commands
