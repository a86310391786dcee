#include "app/steam/steam_restart.hpp"

#include <thread>

#include "app/steam/library_shortcuts.hpp"

namespace tw::app {

std::expected<void, std::string> with_steam_closed(const platform::Platform& platform, const std::string& steam_exe,
                                                   const std::function<std::expected<void, std::string>()>& change,
                                                   std::vector<std::string>& warnings, const SteamRestartClock& clock) {
  if (!steam_is_running(platform)) return change();
  // Steam of its own kind (a Flatpak) is asked and started its own way, as a launch starts it.
  const auto steam = platform.steam_command(steam_exe);
  const auto with = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = steam.leading_args;
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  };
  if (auto asked = platform.start_detached(steam.program, with({"-shutdown"})); !asked) {
    return std::unexpected("Could not ask Steam to close (" + asked.error() + ")");
  }
  const auto deadline = clock.now() + kSteamCloseLimit;
  constexpr std::chrono::milliseconds kPoll{250};
  while (steam_is_running(platform)) {
    if (clock.now() >= deadline) {
      return std::unexpected("Steam did not close within " + std::to_string(kSteamCloseLimit.count()) +
                             " s; nothing was changed");
    }
    if (clock.sleep) {
      clock.sleep(kPoll);
    } else {
      std::this_thread::sleep_for(kPoll);
    }
  }
  auto changed = change();
  if (auto started = platform.start_detached(steam.program, with({})); !started) {
    warnings.push_back("Steam did not start again (" + started.error() + ")");
  }
  return changed;
}

}  // namespace tw::app
