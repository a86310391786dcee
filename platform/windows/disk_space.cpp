#include "disk_space.hpp"

#include <system_error>

#include "win_util.hpp"

namespace tw::platform::win {

std::expected<Platform::DiskSpace, std::string> disk_space(const std::filesystem::path& path) {
  // A move's target may not exist yet: ask the nearest folder above it that does.
  std::error_code ec;
  std::filesystem::path at = path;
  while (!std::filesystem::exists(at, ec) && at.has_relative_path()) at = at.parent_path();
  ULARGE_INTEGER available{}, total{};
  if (!::GetDiskFreeSpaceExW(long_path(at).c_str(), &available, &total, nullptr)) return std::unexpected(last_error_text());
  return Platform::DiskSpace{.free_bytes = available.QuadPart, .total_bytes = total.QuadPart};
}

}  // namespace tw::platform::win
