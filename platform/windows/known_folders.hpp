// The shell's known folders of the current user.
#pragma once

#include <filesystem>
#include <optional>

#include "win_util.hpp"

#include <shlobj.h>

namespace tw::platform::win {

// The known folder `id` (FOLDERID_RoamingAppData, FOLDERID_Documents, ...) as the shell reports
// it, redirected folders included; nothing when the system has none. Never created here.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id);

}  // namespace tw::platform::win
