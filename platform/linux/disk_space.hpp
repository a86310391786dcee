// Free and total space of a file system, through statvfs(3).
#pragma once

#include "tw/platform/platform.hpp"

namespace tw::platform::posix {

std::expected<Platform::DiskSpace, std::string> disk_space(const fs::path& path);

}  // namespace tw::platform::posix
