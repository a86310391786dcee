// Pieces shared by the inventory's source files; not for other callers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/config_store.hpp"

namespace tw::app {

// `libraryDir` as a path, nothing when unset or empty.
std::optional<std::filesystem::path> library_root(const AppConfig& config);

// The game's user folders ("app1874880_user…" under profile/.save beside the game addons
// folder), in listing order.
std::vector<std::filesystem::path> game_user_dirs(const std::optional<std::filesystem::path>& game_addons);

// The settings file of `guid` among `user_dirs` (see locate_addon_settings).
std::optional<std::filesystem::path> settings_file_in(const std::vector<std::filesystem::path>& user_dirs,
                                                      std::string_view guid, bool for_writing);

// A root entry that may be an addon: a directory (or a link to one) with a valid UTF-8 name
// that is not quarantined. Fills `name`.
bool is_listed_addon_dir(const std::filesystem::directory_entry& entry, std::string& name);

}  // namespace tw::app
