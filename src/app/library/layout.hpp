// Where things lie on disk: the one place that names the folders of the mod library, and the
// folders the game keeps for itself that the launcher reads or writes. Every other file builds
// these paths through the functions here, so that a name is spelled once and a move, a scan and
// an activation can never disagree about where a folder is.
//
//   <library>/addons                         the library's addons root (the game downloads here)
//   <library>/cache/mods/<GUID>/<version>    the version cache: one snapshot per mod and version
//   <library>/cache/mods/.partial            snapshots being built, never a cached version
//   <library>/profiles/<id>/addons           one profile's directory links, the game's -addonsDir
//
//   <Documents>/My Games/ArmaReforger        the game's own folder:
//     addons                                 its addons root
//     logs                                   its log sessions
//     profile/.save/app1874880_user…         its user folders, each with
//       workshop/I<GUID>.json                the game's flags of one addon
//
// Pieces that come from outside (a GUID, a version, a profile id) are joined as given: each
// caller checks them with is_safe_path_component first, because each refuses an unsafe one in
// its own way. Text becomes a path through core::path_from_utf8, as everywhere.
//
// Every path function given an empty base returns the path relative to that base
// ("addons", "profiles/<id>/addons"), for walking it one folder at a time.
//
// Pure functions and constants, no file-system access; safe on any thread.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/library/path_safety.hpp"

namespace tw::app {
struct AppConfig;
}

namespace tw::app::layout {

// --- The library ------------------------------------------------------------------------------

// `libraryDir` as a path; nothing when unset or empty (as a path, empty would name the working
// directory).
std::optional<std::filesystem::path> library_root(const AppConfig& config);

// <library>/addons.
std::filesystem::path addons_dir(const std::filesystem::path& library);

// <library>/cache/mods, the version cache, below which each mod has a folder named by its
// upper-case GUID holding one folder per cached version.
std::filesystem::path version_cache_dir(const std::filesystem::path& library);

// <cache>/<GUID>: every cached version of one mod. `cache` is version_cache_dir's.
std::filesystem::path cached_mod_dir(const std::filesystem::path& cache, std::string_view guid);

// <cache>/<GUID>/<version>: one snapshot.
std::filesystem::path cached_version_dir(const std::filesystem::path& cache, std::string_view guid,
                                         std::string_view version);

// <cache>/.partial, where a snapshot pass builds its snapshots before renaming them into place.
// Not a GUID, so never read as a mod's cached versions; a move leaves it behind.
std::filesystem::path snapshot_staging_dir(const std::filesystem::path& cache);

// <library>/profiles.
std::filesystem::path profiles_dir(const std::filesystem::path& library);

// <library>/profiles/<id>/addons.
std::filesystem::path profile_addons_dir(const std::filesystem::path& library, std::string_view id);

// The folders below the library as text pieces, for a caller that joins them in a path syntax
// of its own (a game argument written for Proton). The pieces of a profile's folder view `id`.
std::array<std::string_view, 1> addons_parts();
std::array<std::string_view, 3> profile_addons_parts(std::string_view id);

// --- Names inside an addons root (the library's and the game's) ------------------------------

// Set into the name of an addon folder that verification found corrupt and set aside
// ("<name>.corrupt-<unix seconds>"); every lookup of the mod library skips such names.
inline constexpr std::string_view kQuarantineMark = ".corrupt-";

// Ends the name of an addon folder still being written; a scan passes over it.
inline constexpr std::string_view kUnfinishedSuffix = ".tmp";

// --- The game's own folders -------------------------------------------------------------------

// <Documents>/My Games/ArmaReforger.
std::filesystem::path game_folder(const std::filesystem::path& documents);

// <game folder>/addons, <game folder>/logs and <game folder>/profile/.save.
std::filesystem::path game_addons_in(const std::filesystem::path& game_folder);
std::filesystem::path game_logs_in(const std::filesystem::path& game_folder);
std::filesystem::path game_save_in(const std::filesystem::path& game_folder);

// Begins the name of each of the game's user folders in the save folder.
inline constexpr std::string_view kGameUserDirPrefix = "app1874880_user";

// <user folder>/workshop/I<GUID>.json, the game's settings of one addon; `upper_guid` as the game
// writes it, in upper case.
std::filesystem::path addon_settings_file(const std::filesystem::path& user_dir, std::string_view upper_guid);

}  // namespace tw::app::layout
