// A small, real file system for tests of a full disk: a tmpfs of a given size mounted on a fresh
// temporary folder, unmounted and removed when the object goes (also when the test fails).
// Mounting needs root (CI runs as root); where the system refuses, `refused` says why and the
// test skips itself with that reason (TW_SKIP_WITHOUT_TMPFS), never passing silently.
// Header-only: the integration tests include it too.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tw/testing/temp_dir.hpp"

namespace tw::test {

class TmpfsMount {
 public:
  explicit TmpfsMount(uint64_t bytes) {
    dir_ = make_temp_dir("tw-tmpfs");
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      refused = std::string("mount -t tmpfs refused: ") + std::strerror(errno);
    }
  }
  ~TmpfsMount() {
    unbind_all();
    // Detached, so that a file a failed test left open cannot keep the mount alive.
    if (!refused) ::umount2(dir_.c_str(), MNT_DETACH);
    ::rmdir(dir_.c_str());
  }

  // Shows the folder `sub` of this file system also at `at` (a bind mount: the same space, so
  // filling one fills all), where a link would not do (the code under test flushes folders
  // without following links). Error: the system's text.
  std::optional<std::string> bind(const std::string& sub, const std::filesystem::path& at) {
    std::filesystem::create_directories(dir_ / sub);
    std::filesystem::create_directories(at);
    if (::mount((dir_ / sub).c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return std::strerror(errno);
    binds_.push_back(at);
    return std::nullopt;
  }
  // Undoes every bind(), newest first.
  void unbind_all() {
    for (auto it = binds_.rbegin(); it != binds_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    binds_.clear();
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  const std::filesystem::path& path() const { return dir_; }

  // Writes one file until the file system has no block left; returns the bytes written.
  uint64_t fill(const std::string& name = "filler") const {
    const int fd = ::open((dir_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create the filler");
    const std::vector<char> chunk(64 * 1024, 'f');
    uint64_t total = 0;
    for (size_t size = chunk.size(); size > 0;) {
      const ssize_t n = ::write(fd, chunk.data(), size);
      if (n > 0) {
        total += static_cast<uint64_t>(n);
      } else if (n < 0 && errno == ENOSPC) {
        size /= 2;  // smaller writes take what is left of the last block
      } else if (n < 0 && errno != EINTR) {
        break;
      }
    }
    ::close(fd);
    return total;
  }

  std::optional<std::string> refused;

 private:
  std::filesystem::path dir_;
  std::vector<std::filesystem::path> binds_;
};

}  // namespace tw::test

#define TW_SKIP_WITHOUT_TMPFS(mount) \
  if ((mount).refused) GTEST_SKIP() << "needs a small tmpfs: " << *(mount).refused
