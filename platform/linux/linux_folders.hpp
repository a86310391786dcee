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

}  // namespace tw::platform::linux_folders
