// Writes that must outlive a power loss, on POSIX (see the durable-files section of
// tw::platform::Platform): fsync(2) of a file's data and of a folder's entries.
#pragma once

#include "tw/platform/platform.hpp"

namespace tw::platform::posix {

std::expected<void, std::string> write_file_synced(const fs::path& path, std::string_view bytes);

// fsync(2) of whatever `path` names: a file's data, or a folder's list of entries.
std::expected<void, std::string> sync_path(const fs::path& path);

// syncfs(2) of the file system holding `path`.
std::expected<void, std::string> sync_file_system(const fs::path& path);

}  // namespace tw::platform::posix
