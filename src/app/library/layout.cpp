/*
 * Builds library and game paths by appending fixed folder names to a base that the caller
 * supplies. The text pieces from addons_parts and profile_addons_parts also feed addons_dir and
 * profile_addons_dir, so the two forms cannot drift apart.
 */
#include "app/library/layout.hpp"

#include <string>

#include "app/config/config_store.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app::layout {
namespace fs = std::filesystem;

namespace {

// The library's own names (the game's folders below have names of their own, chosen by the game).
constexpr std::string_view kAddons = "addons";
constexpr std::string_view kProfiles = "profiles";

template <size_t N>
fs::path joined(const fs::path& base, const std::array<std::string_view, N>& parts) {
  // Appending an absolute part with /= would discard the path built so far, so each part must be
  // relative: "lib" with {"profiles", "p1", "addons"} gives lib/profiles/p1/addons.
  fs::path path = base;
  for (const std::string_view part : parts) path /= core::path_from_utf8(part);
  return path;
}

}  // namespace

std::optional<fs::path> library_root(const AppConfig& config) {
  if (!config.libraryDir || config.libraryDir->empty()) return std::nullopt;
  return core::path_from_utf8(*config.libraryDir);
}

std::array<std::string_view, 1> addons_parts() { return {kAddons}; }

// The middle view borrows the caller's text, so `id` must outlive the array.
std::array<std::string_view, 3> profile_addons_parts(std::string_view id) { return {kProfiles, id, kAddons}; }

fs::path addons_dir(const fs::path& library) { return joined(library, addons_parts()); }

fs::path version_cache_dir(const fs::path& library) { return library / "cache" / "mods"; }

fs::path cached_mod_dir(const fs::path& cache, std::string_view guid) { return cache / core::path_from_utf8(guid); }

fs::path cached_version_dir(const fs::path& cache, std::string_view guid, std::string_view version) {
  return cached_mod_dir(cache, guid) / core::path_from_utf8(version);
}

// The library move skips this folder by comparing whole paths, so it must stay a direct child of
// `cache` as given.
fs::path snapshot_staging_dir(const fs::path& cache) { return cache / ".partial"; }

fs::path profiles_dir(const fs::path& library) { return library / kProfiles; }

fs::path profile_addons_dir(const fs::path& library, std::string_view id) {
  return joined(library, profile_addons_parts(id));
}

fs::path game_folder(const fs::path& documents) { return documents / "My Games" / "ArmaReforger"; }

fs::path game_addons_in(const fs::path& game_folder) { return game_folder / "addons"; }

fs::path game_logs_in(const fs::path& game_folder) { return game_folder / "logs"; }

fs::path game_save_in(const fs::path& game_folder) { return game_folder / "profile" / ".save"; }

// The name is assembled as text first, since / would insert separators: "AB12" gives
// workshop/IAB12.json. Case is not changed here.
fs::path addon_settings_file(const fs::path& user_dir, std::string_view upper_guid) {
  return user_dir / "workshop" / core::path_from_utf8("I" + std::string(upper_guid) + ".json");
}

}  // namespace tw::app::layout
