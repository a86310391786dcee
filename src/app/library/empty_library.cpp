/*
 * Sets up a new library folder and records it in the configuration. make_empty_library turns down
 * a folder whose addons would lie inside the game's own, creates the folder, and only then changes
 * and saves the setting, so the configuration is not pointed at a folder that could not be made.
 * suggested_library_dir offers a default path without creating anything.
 */
#include "app/library/empty_library.hpp"

#include <filesystem>

#include "app/config/kept_folders.hpp"
#include "app/library/inventory.hpp"
#include "app/library/library_move.hpp"
#include "app/library/layout.hpp"
#include "app/shared_state.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/home_folder.hpp"

namespace tw::app {
namespace fs = std::filesystem;

namespace {

// Whether `inner` is `outer` or below it, the two resolved as far as they exist.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec).lexically_normal();
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(outer, ec).lexically_normal();
  if (ec) return false;
  // Compared component by component, so /games-old is not within /games although the text begins
  // alike.
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

}  // namespace

std::expected<void, std::string> make_empty_library(SharedState& state, const std::string& new_dir) {
  if (new_dir.empty()) return std::unexpected(kNoFolderGivenMessage);
  if (auto absolute = require_absolute("Library folder", new_dir); !absolute) return std::unexpected(absolute.error());
  const fs::path root = core::path_from_utf8(new_dir);
  // Inside the game's addons folder the game would take the library's folders for addons.
  if (const auto game = game_addons_dir(state); game && lies_within(layout::addons_dir(root), *game)) {
    return std::unexpected(kDestinationInsideSourceMessage);
  }
  std::error_code ec;
  // A folder that already exists is no error, so an existing library can be chosen again.
  fs::create_directories(layout::addons_dir(root), ec);
  if (ec) return std::unexpected("Cannot create the library folder (" + ec.message() + ")");
  if (auto changed = state.config.update([&](AppConfig& c) { c.libraryDir = new_dir; }); !changed) {
    return std::unexpected(std::move(changed.error()));
  }
  if (auto written = state.config.write(); !written) return std::unexpected(std::move(written.error()));
  return {};
}

std::optional<fs::path> suggested_library_dir() {
  const auto home = platform::home_folder();
  if (!home) return std::nullopt;
  return *home / "TWLauncher" / "Library";
}

}  // namespace tw::app
