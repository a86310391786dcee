#include "app/steam/steam_executable.hpp"

#include "app/shared_state.hpp"

namespace tw::app {

std::expected<std::string, std::string> steam_executable(const AppConfig& config, const SteamSlot& detected) {
  if (config.steamExe) return *config.steamExe;
  if (const auto found = detected.get()) return found->steamExe;
  return std::unexpected(std::string(kSteamNotDetectedMessage));
}

}  // namespace tw::app
