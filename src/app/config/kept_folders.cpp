/*
 * Checks folder settings for absolute paths and words the error for the first one that fails.
 */
#include "app/config/kept_folders.hpp"
#include "tw/core/utf8.hpp"

#include <filesystem>

namespace tw::app {

std::expected<void, std::string> require_absolute(std::string_view what, const std::string& path) {
  if (path.empty() || core::path_from_utf8(path).is_absolute()) return {};
  return std::unexpected(std::string(what) + " must be an absolute path: " + path);
}

std::expected<void, std::string> check_kept_folders(const AppConfig& config) {
  // Holds pointers into `config`, so nothing is copied. The order here decides which folder is
  // named when several are relative.
  const std::pair<std::string_view, const std::optional<std::string>*> kept[] = {
      {"Game install folder", &config.gamePath},
      {"Steam executable", &config.steamExe},
      {"Library folder", &config.libraryDir},
  };
  for (const auto& [what, value] : kept) {
    // An unset optional is skipped here, and an empty string passes inside require_absolute.
    if (*value) {
      if (auto ok = require_absolute(what, **value); !ok) return ok;
    }
  }
  return {};
}

}  // namespace tw::app
