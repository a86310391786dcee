#include "disk_space.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <system_error>

#include "sys_error.hpp"

namespace tw::platform::posix {

std::expected<Platform::DiskSpace, std::string> disk_space(const fs::path& path) {
  // A move's target may not exist yet: ask the nearest folder above it that does.
  std::error_code ec;
  fs::path at = path;
  while (!fs::exists(at, ec) && at.has_relative_path()) at = at.parent_path();
  struct statvfs st {};
  int rc;
  do {
    rc = ::statvfs(at.c_str(), &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(posix::errno_text());
  // f_bavail, not f_bfree: the blocks reserved for root are not the player's to fill.
  return Platform::DiskSpace{.free_bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize,
                             .total_bytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize};
}

}  // namespace tw::platform::posix
