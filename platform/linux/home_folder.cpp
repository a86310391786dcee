#include "tw/platform/home_folder.hpp"

#include <cstdlib>

namespace tw::platform {

std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return std::nullopt;
  return std::filesystem::path(home);
}

}  // namespace tw::platform
