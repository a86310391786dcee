#include "tw/platform/data_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tw::platform {
namespace {

core::AddonError io_error(int err) { return core::AddonError::io(std::system_category().message(err)); }

class OpenDataFile final : public core::DataSource {
 public:
  OpenDataFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~OpenDataFile() override { ::close(fd_); }
  OpenDataFile(const OpenDataFile&) = delete;
  OpenDataFile& operator=(const OpenDataFile&) = delete;

  uint64_t size() const override { return size_; }

  std::expected<size_t, core::AddonError> read(std::span<unsigned char> into) override {
    for (;;) {
      const ssize_t n = ::read(fd_, into.data(), into.size());
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return std::unexpected(io_error(errno));
    }
  }

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace

std::expected<core::FileCheck, core::AddonError> check_manifest_file(const std::filesystem::path& path,
                                                                     const core::Manifest& manifest,
                                                                     core::ReadObserver* observer) {
  // Not blocking: opening a FIFO for reading would wait for a writer forever. Not following a
  // link: the check reads the addon's own files, never what a link points to elsewhere.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    const int err = errno;
    // Only "not found" means the file is missing; anything else (permissions, ...) is reported.
    if (err == ENOENT || err == ENOTDIR) return core::FileCheck::missing();
    if (err == ELOOP) return std::unexpected(core::AddonError::io("a link, not followed"));
    return std::unexpected(io_error(err));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(io_error(err));
  }
  OpenDataFile file(fd, static_cast<uint64_t>(st.st_size));
  if (!S_ISREG(st.st_mode)) return std::unexpected(core::AddonError::io("not a regular file"));
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (observer != nullptr) {
    core::ObservedSource watched(file, *observer);
    return core::check_manifest_data(watched, manifest);
  }
  return core::check_manifest_data(file, manifest);
}

}  // namespace tw::platform
