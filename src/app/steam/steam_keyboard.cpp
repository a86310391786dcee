#include "app/steam/steam_keyboard.hpp"

namespace tw::app {

std::string open_keyboard_url(const ScreenRect& field) {
  return "steam://open/keyboard?XPosition=" + std::to_string(field.x) + "&YPosition=" + std::to_string(field.y) +
         "&Width=" + std::to_string(field.width) + "&Height=" + std::to_string(field.height) + "&Mode=0";
}

std::expected<void, std::string> hand_to_steam(const platform::Platform& platform, const std::string& steam_exe,
                                               const std::string& url) {
  const auto steam = platform.steam_command(steam_exe);
  std::vector<std::string> argv = steam.leading_args;
  argv.push_back(url);
  if (auto started = platform.start_detached(steam.program, argv); !started) {
    return std::unexpected("Steam could not be asked for its keyboard (" + started.error() + ")");
  }
  return {};
}

}  // namespace tw::app
