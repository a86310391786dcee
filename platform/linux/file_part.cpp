/*
 * Reads a bounded piece, from the start or the end, of one regular file. The main read_file_part
 * opens the folder first and then the file relative to that descriptor, so the name is looked up
 * in the folder that was opened even if its path is renamed meanwhile. read_open then checks,
 * measures and reads through the same file descriptor. The overload that takes a whole path splits
 * it and forwards, letting links in the folder part be followed.
 */
#include "tw/platform/file_part.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sys_error.hpp"

namespace tw::platform {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string open_error(int err) {
  // O_NOFOLLOW answers ELOOP for a link as the last part of the path.
  return err == ELOOP ? std::string("a link, not followed") : posix::system_text(err);
}

// openat would walk through a name with slashes, and O_NOFOLLOW guards only its last part; ".."
// would lead out of the folder.
bool single_name(const std::filesystem::path& name) {
  const std::string& s = name.native();
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos;
}

std::expected<FilePart, std::string> read_open(int fd, uint64_t max_bytes, FileEnd end) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(posix::errno_text());
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
  FilePart part;
  part.size = static_cast<uint64_t>(st.st_size);
  const uint64_t want = std::min(max_bytes, part.size);
  // With size 1000 and max_bytes 300, the tail starts at 700 and the head at 0; a limit above the
  // size takes the whole file. want never exceeds the size, so the subtraction cannot wrap.
  const uint64_t start = end == FileEnd::tail ? part.size - want : 0;
  part.bytes.resize(static_cast<size_t>(want));
  size_t got = 0;
  while (got < part.bytes.size()) {
    const ssize_t n = ::pread(fd, part.bytes.data() + got, part.bytes.size() - got, static_cast<off_t>(start + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(posix::errno_text());
    if (n == 0) break;  // cut short since it was measured: taken as far as it exists
    got += static_cast<size_t>(n);
  }
  // part.size keeps the measured size even when fewer bytes were read.
  part.bytes.resize(got);
  return part;
}

}  // namespace

std::expected<FilePart, std::string> read_file_part(const std::filesystem::path& dir, const std::filesystem::path& name,
                                                    uint64_t max_bytes, FileEnd end, FolderLinks folder) {
  if (!single_name(name)) return std::unexpected(std::string("not a single name"));
  const int dir_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder == FolderLinks::refused ? O_NOFOLLOW : 0);
  const Fd dir_fd(::open(dir.c_str(), dir_flags));
  if (dir_fd.get() < 0) {
    // Kept here because lstat below may overwrite errno.
    const int err = errno;
    // With O_DIRECTORY a link answers ENOTDIR; the open has refused it, this only names why.
    struct stat st {};
    if (err == ENOTDIR && ::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return std::unexpected(open_error(ELOOP));
    return std::unexpected(open_error(err));
  }
  // Not blocking: opening a FIFO for reading would wait for a writer forever.
  const Fd fd(::openat(dir_fd.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(open_error(errno));
  return read_open(fd.get(), max_bytes, end);
}

std::expected<FilePart, std::string> read_file_part(const std::filesystem::path& path, uint64_t max_bytes,
                                                    FileEnd end) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  return read_file_part(dir, path.filename(), max_bytes, end, FolderLinks::followed);
}

}  // namespace tw::platform
