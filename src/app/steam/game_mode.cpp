/*
 * Decides from environment variables alone, through a lookup the caller passes in, so the rule
 * does not depend on the real process environment.
 */
#include "app/steam/game_mode.hpp"

#include <algorithm>
#include <cstdlib>

namespace tw::app {

bool game_mode_from_environment(const EnvLookup& env) {
  // The variable is a colon-separated list of desktop names.
  if (const auto desktops = env("XDG_CURRENT_DESKTOP")) {
    for (size_t start = 0; start <= desktops->size();) {
      // At the last name find returns npos, which min cuts to the size; start then becomes size +
      // 1 and the loop ends.
      const size_t end = std::min(desktops->find(':', start), desktops->size());
      if (desktops->compare(start, end - start, "gamescope") == 0) return true;
      start = end + 1;
    }
  }
  return env("SteamDeck") == "1" && env("SteamGamepadUI").has_value();
}

bool running_in_game_mode() {
  return game_mode_from_environment([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace tw::app
