// Replacing a file in place, for the self-updater: whether this user may, whether the system's
// own installation tools keep the file instead, and the replacement of the executable itself.
// Flushing what was written before the rename that makes it current is durable_files.hpp's
// sync_path.
//
// Thread safety: plain functions of the file system; safe on any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tw::platform {

// Whether this process may replace `file` by renaming a sibling over it: the file must be a
// regular file the effective user may write, in a folder the user may write. Error: which of
// these fails, with the system's text where there is one.
std::expected<void, std::string> check_replaceable(const std::filesystem::path& file);

// What keeps a program current on this system when it must not update itself.
enum class SystemInstaller {
  package_manager,  // Linux: the distribution's packages
  installer,        // Windows: the program's own installer, run for all users
};
SystemInstaller system_installer();

// Whether `file` lies where system_installer() puts programs: Linux, /usr outside /usr/local;
// Windows, the Program Files folders (64- and 32-bit).
bool in_system_install_tree(const std::filesystem::path& file);

// Puts `replacement` (a sibling, fully written and flushed) in the place of the executable
// `exe`, which may be the image of this very process. Linux renames it over `exe`: the running
// process keeps the old file open. Windows cannot overwrite or delete a running image, only
// rename it: `exe` is renamed to `aside` (a sibling name not yet taken), then `replacement` to
// `exe`; should that second step fail, `exe` is renamed back. `aside` stays behind until a
// later start removes it. Error: the system's text; `exe` is then as it was and `replacement`
// still there (should even the move back fail, the error names where the old file is).
std::expected<void, std::string> replace_executable(const std::filesystem::path& replacement,
                                                    const std::filesystem::path& exe,
                                                    const std::filesystem::path& aside);

}  // namespace tw::platform
