/*
 * Prefers the bundle's start program, so the executable's own path is asked for only without one.
 */
#include "app/update/launcher_path.hpp"

namespace tw::app {

std::expected<std::filesystem::path, std::string> launcher_entry_point(const platform::Platform& platform) {
  if (const auto bundle = platform.portable_bundle()) return *bundle / "twlauncher";
  return platform.executable_path();
}

}  // namespace tw::app
