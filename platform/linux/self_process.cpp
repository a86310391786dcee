// The executable itself: restarting it in place, and reading diagnostic switches.
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "self_exe.hpp"
#include "sys_error.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

// Marks every descriptor past standard error close-on-exec. Helper processes (the web view's)
// end when their connection to this process closes; a descriptor carried across the exec would
// keep them running beside the new start's own.
void close_on_exec_all() {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  std::error_code ec;
  std::vector<int> fds;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    const std::string name = entry.path().filename().string();
    const int fd = std::atoi(name.c_str());
    if (fd > 2) fds.push_back(fd);
  }
  for (int fd : fds) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

namespace posix {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::expected<std::string, std::string> own_executable() {
  std::error_code ec;
  std::string path = fs::read_symlink("/proc/self/exe", ec).native();
  if (ec) return std::unexpected(ec.message());
  if (path.ends_with(kDeletedSuffix)) {
    const std::string current = path.substr(0, path.size() - kDeletedSuffix.size());
    if (fs::exists(current, ec)) path = current;
  }
  return path;
}

}  // namespace posix

std::expected<void, std::string> restart_self(std::span<const std::string> args) {
  // From the portable bundle, through its start program (which gives the environment the
  // libraries need), at the bundle's path: an update may have put a new bundle there.
  if (const char* bundle = std::getenv("TWLAUNCHER_BUNDLE"); bundle && *bundle == '/') {
    const std::string start = std::string(bundle) + "/twlauncher";
    if (::access(start.c_str(), X_OK) == 0) {
      std::vector<std::string> strings{start};
      strings.insert(strings.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& s : strings) argv.push_back(s.data());
      argv.push_back(nullptr);
      close_on_exec_all();
      ::execv(start.c_str(), argv.data());
      return std::unexpected("Cannot restart " + start + " (" + posix::errno_text() + ")");
    }
  }
  const auto exe = posix::own_executable();
  if (!exe) return std::unexpected("Cannot find the launcher's own executable (" + exe.error() + ")");
  std::vector<std::string> strings{*exe};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  close_on_exec_all();
  ::execv(exe->c_str(), argv.data());
  return std::unexpected("Cannot restart " + *exe + " (" + posix::errno_text() + ")");
}

std::optional<std::string> environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace tw::platform
