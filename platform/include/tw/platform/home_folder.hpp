// The current user's home folder, for writing it as "~" in texts that leave the machine (the
// diagnostics bundle): support needs the shape of a path, not the account's name.
//
// Thread safety: reads the environment or asks the shell; safe on any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace tw::platform {

// Linux: $HOME when set and absolute. Windows: the Profile known folder. Nothing otherwise.
std::optional<std::filesystem::path> home_folder();

}  // namespace tw::platform
