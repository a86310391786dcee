#include "app/steam/steam_client.hpp"

#include "app/shared_state.hpp"
#include "app/steam/steam_detect.hpp"

namespace tw::app {

std::expected<std::string, std::string> steam_executable(const AppConfig& config, const SteamSlot& detected) {
  if (config.steamExe) return *config.steamExe;
  if (const auto found = detected.get()) return found->steamExe;
  return std::unexpected(std::string(kSteamNotDetectedMessage));
}

void redetect_steam(SharedState& state) {
  const auto found = detect_steam_info(*state.platform);
  state.steam.set(found);
  if (found && !state.config.poisoned()) {
    // Only settings the player left empty are filled; the write's outcome does not matter here.
    const auto changed = state.config.update([&](AppConfig& c) {
      if (!c.steamExe) c.steamExe = found->steamExe;
      if (!c.gamePath) c.gamePath = found->gamePath;
    });
    if (changed) (void)state.config.write();
  }
}

}  // namespace tw::app
