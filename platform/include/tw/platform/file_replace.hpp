// Replacing a file in place, for the self-updater: whether this user may. Flushing what was
// written before the rename that makes it current is durable_files.hpp's sync_path.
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

}  // namespace tw::platform
