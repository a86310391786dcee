// Pieces shared by the library room's own sources (the addons roots, the inventory, the version
// cache); callers outside library/ use inventory.hpp, and where folders lie is layout.hpp's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::app {

// The game's user folders in the save folder beside the game addons folder (see layout.hpp),
// in listing order.
std::vector<std::filesystem::path> game_user_dirs(const std::optional<std::filesystem::path>& game_addons);

// The settings file of `guid` among `user_dirs` (see locate_addon_settings).
std::optional<std::filesystem::path> settings_file_in(const std::vector<std::filesystem::path>& user_dirs,
                                                      std::string_view guid, bool for_writing);

// A root entry that may be an addon: a directory (or a link to one) with a valid UTF-8 name
// that is not quarantined. Fills `name`.
bool is_listed_addon_dir(const std::filesystem::directory_entry& entry, std::string& name);

}  // namespace tw::app
