// Folder look-ups of the Linux back end: XDG base and user directories, Steam roots.
// Pure functions of the given home and environment values so they can be tested directly.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw::platform::linux_folders {

namespace fs = std::filesystem;

// The value of XDG_<NAME>_DIR in `user_dirs_file` ("$HOME/..." expanded, relative values
// ignored as the XDG rules say), or nothing.
std::optional<fs::path> user_dir(const fs::path& user_dirs_file, const fs::path& home, const std::string& name);

// Steam root candidates in the order they are tried.
std::vector<fs::path> steam_root_candidates(const fs::path& home);

// The Flatpak's application id of Steam, and whether `path` lies inside that Flatpak's data
// folder (".var/app/com.valvesoftware.Steam/…" under some home).
inline constexpr char kSteamFlatpakId[] = "com.valvesoftware.Steam";
bool is_in_steam_flatpak(const fs::path& path);

// Proton's Windows form of the absolute path `path`: "Z:" then the path with backslashes.
std::string proton_path(const std::string& path_text);

}  // namespace tw::platform::linux_folders
