#include "tw/platform/durable_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sys_error.hpp"

namespace tw::platform {
namespace {

using posix::system_text;

// fsync(2), retried when a signal interrupts it.
int fsync_fd(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

std::expected<void, std::string> write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(system_text(errno));
  int err = 0;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (err == 0 && fsync_fd(fd) != 0) err = errno;
  // close(2) is not retried: after EINTR the descriptor is already gone on Linux.
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) return std::unexpected(system_text(err));
  return {};
}

std::expected<void, std::string> sync_path(const std::filesystem::path& path) {
  // Read-only is enough for fsync on Linux, and the only way to open a folder.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(system_text(errno));
  const int err = fsync_fd(fd) != 0 ? errno : 0;
  ::close(fd);
  if (err != 0) return std::unexpected(system_text(err));
  return {};
}

std::expected<void, std::string> sync_file_system(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(system_text(errno));
  const int err = ::syncfs(fd) != 0 ? errno : 0;
  ::close(fd);
  if (err != 0) return std::unexpected(system_text(err));
  return {};
}

}  // namespace tw::platform
