/*
 * Works on the entries of one folder through a descriptor that stays open, so a later rename or
 * swap of the folder's path does not redirect the work. open_own_folder opens the first folder,
 * and folder() opens children relative to their parent, each object owning its own descriptor. The
 * methods pass that descriptor and a name to the *at calls; path_ only supplies the path text
 * given to callers. Removing a name that is already gone counts as success.
 */
#include "own_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "sys_error.hpp"

namespace tw::platform::posix {
namespace fs = std::filesystem;

namespace {

// Owns one descriptor and closes it on destruction. Moving leaves -1 behind, so the source's
// destructor closes nothing; a copy would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&&) = delete;
  Fd(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Errors of link(2) where a copy still gives the same content (see links.cpp).
bool copy_can_replace_link(int err) {
  return err == EXDEV || err == EPERM || err == EMLINK || err == EOPNOTSUPP;
}

std::string not_a_folder(const fs::path& name) { return name.string() + " is a link, not a folder"; }

// Copies every byte of `in` to `out`: in-kernel where the file systems allow, else by blocks.
bool copy_bytes(int in, int out) {
  for (;;) {
    // Null offsets make the call advance both descriptors' own positions, so the fallback below
    // continues where this stopped. Each call moves at most 1 GiB and may move less, hence the
    // loop until 0.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    break;  // not offered between these two: plain reads and writes from where it stopped
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

class LinuxOwnFolder final : public OwnFolder {
 public:
  LinuxOwnFolder(Fd fd, fs::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

  const fs::path& path() const override { return path_; }

  // With create, a folder that already exists is fine. EEXIST also covers a file or link at that
  // name, which the open below then refuses.
  std::expected<std::unique_ptr<OwnFolder>, std::string> folder(const fs::path& name, bool create) const override {
    if (create && ::mkdirat(fd_.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
      return std::unexpected(errno_text());
    }
    // O_NOFOLLOW: a link at `name` fails instead of being entered.
    Fd child(::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child) {
      const int err = errno;
      // With O_DIRECTORY a link may also give ENOTDIR: ask what stands there.
      struct stat st{};
      if (err == ELOOP || (err == ENOTDIR && ::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISLNK(st.st_mode))) {
        return std::unexpected(not_a_folder(name));
      }
      return std::unexpected(system_text(err));
    }
    return std::make_unique<LinuxOwnFolder>(std::move(child), path_ / name);
  }

  // Lists the folder unsorted and without following links. The duplicate shares its read position
  // with fd_, so the rewind lets a repeated call start from the beginning.
  std::expected<std::vector<DirEntry>, std::string> entries() const override {
    // fdopendir takes the descriptor over: a duplicate keeps ours open.
    const int dup = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return std::unexpected(errno_text());
    DIR* dir = ::fdopendir(dup);
    if (!dir) {
      const std::string error = errno_text();
      ::close(dup);
      return std::unexpected(error);
    }
    ::rewinddir(dir);
    std::vector<DirEntry> out;
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
      const std::string name = d->d_name;
      if (name == "." || name == "..") continue;
      DirEntry entry{.path = path_ / name};
      struct stat st{};
      if (::fstatat(fd_.get(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone since listed
      // Only regular files get a size; a device, socket or FIFO keeps the entry's default kind.
      if (S_ISLNK(st.st_mode)) {
        entry.kind = EntryKind::link;
      } else if (S_ISDIR(st.st_mode)) {
        entry.kind = EntryKind::directory;
      } else if (S_ISREG(st.st_mode)) {
        entry.kind = EntryKind::file;
        entry.size = static_cast<uint64_t>(st.st_size);
      }
      out.push_back(std::move(entry));
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) return std::unexpected(system_text(err));
    return out;
  }

  std::optional<fs::path> link_target(const fs::path& name) const override {
    std::vector<char> buffer(4096);
    for (;;) {
      const ssize_t n = ::readlinkat(fd_.get(), name.c_str(), buffer.data(), buffer.size());
      if (n < 0) return std::nullopt;
      // readlinkat cuts a long target without an error and adds no terminating zero. A result that
      // fills the buffer may be cut, so 4096 bytes out of 4096 leads to another try with 8192.
      if (static_cast<size_t>(n) < buffer.size()) return fs::path(std::string(buffer.data(), static_cast<size_t>(n)));
      buffer.resize(buffer.size() * 2);
    }
  }

  // Removes a link or an empty directory; a regular file is refused, unlike in remove_entry.
  std::expected<void, std::string> remove_link(const fs::path& name) const override {
    struct stat st{};
    if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return {};
      return std::unexpected(errno_text());
    }
    if (S_ISDIR(st.st_mode)) return unlink_at(name, AT_REMOVEDIR);
    if (!S_ISLNK(st.st_mode)) return std::unexpected(name.string() + " is not a link");
    return unlink_at(name, 0);
  }

  // Removes a file, link or empty directory without asking its kind first: unlinkat refuses a
  // directory with EISDIR on Linux (EPERM in POSIX), and then removal as a directory is tried.
  std::expected<void, std::string> remove_entry(const fs::path& name) const override {
    if (::unlinkat(fd_.get(), name.c_str(), 0) == 0 || errno == ENOENT) return {};
    if (errno != EISDIR && errno != EPERM) return std::unexpected(errno_text());
    return unlink_at(name, AT_REMOVEDIR);
  }

  std::expected<void, std::string> make_dir_link(const fs::path& target, const fs::path& name) const override {
    std::error_code ec;
    // A relative target would be read from the link's folder, not from the current directory, so
    // it is made absolute first.
    const fs::path absolute = fs::absolute(target, ec);
    if (ec) return std::unexpected(ec.message());
    if (::symlinkat(absolute.c_str(), fd_.get(), name.c_str()) != 0) return std::unexpected(errno_text());
    return {};
  }

  // Copies a regular file under a name that must be free. A link at source is followed, and the
  // new file takes the source's permission bits, less those the umask removes; setuid, setgid and
  // sticky are not carried over.
  std::expected<void, std::string> copy_new(const fs::path& source, const fs::path& name) const override {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return std::unexpected(errno_text());
    struct stat st{};
    if (::fstat(in.get(), &st) != 0) return std::unexpected(errno_text());
    if (!S_ISREG(st.st_mode)) return std::unexpected(source.string() + " is not a file");
    // O_EXCL with O_CREAT also refuses a link standing at `name`, even one that leads nowhere.
    Fd out(::openat(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
    if (!out) return std::unexpected(errno_text());
    if (!copy_bytes(in.get(), out.get())) {
      // Taken before unlinkat can change errno. The partial file is removed so that the name is
      // free again.
      const std::string error = errno_text();
      ::unlinkat(fd_.get(), name.c_str(), 0);
      return std::unexpected(error);
    }
    return {};
  }

  std::expected<void, std::string> hard_link_or_copy(const fs::path& from, const fs::path& name) const override {
    // No AT_SYMLINK_FOLLOW: a link `from` is linked itself.
    if (::linkat(AT_FDCWD, from.c_str(), fd_.get(), name.c_str(), 0) == 0) return {};
    const int err = errno;
    if (!copy_can_replace_link(err)) return std::unexpected(system_text(err));
    struct stat st{};
    if (::lstat(from.c_str(), &st) != 0) return std::unexpected(errno_text());
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      const fs::path target = fs::read_symlink(from, ec);
      if (ec) return std::unexpected(ec.message());
      if (::symlinkat(target.c_str(), fd_.get(), name.c_str()) != 0) return std::unexpected(errno_text());
      return {};
    }
    // Anything but a regular file keeps the error of the link attempt.
    if (!S_ISREG(st.st_mode)) return std::unexpected(system_text(err));
    if (auto copied = copy_new(from, name); !copied) return copied;
    // A copy has data of its own, which a power loss must not leave behind the entry naming it.
    Fd out(::openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!out || ::fsync(out.get()) != 0) return std::unexpected(errno_text());
    return {};
  }

 private:
  std::expected<void, std::string> unlink_at(const fs::path& name, int flags) const {
    if (::unlinkat(fd_.get(), name.c_str(), flags) != 0 && errno != ENOENT) return std::unexpected(errno_text());
    return {};
  }

  Fd fd_;
  fs::path path_;
};

}  // namespace

// Links in the path, its last part included, are followed here, whereas folder() refuses one at
// the name it opens.
std::expected<std::unique_ptr<OwnFolder>, std::string> open_own_folder(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno_text());
  return std::make_unique<LinuxOwnFolder>(std::move(fd), path);
}

}  // namespace tw::platform::posix
