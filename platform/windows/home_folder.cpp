#include "tw/platform/home_folder.hpp"

#include "known_folders.hpp"

namespace tw::platform {

std::optional<std::filesystem::path> home_folder() { return win::known_folder(FOLDERID_Profile); }

}  // namespace tw::platform
