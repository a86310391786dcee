// Free and total space of a volume, through GetDiskFreeSpaceExW.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "tw/platform/platform.hpp"

namespace tw::platform::win {

// The bytes this user may still write on the volume holding `path` (or the nearest existing
// folder above it), and the volume's size.
std::expected<Platform::DiskSpace, std::string> disk_space(const std::filesystem::path& path);

}  // namespace tw::platform::win
