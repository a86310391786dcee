#include "tw/platform/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys_error.hpp"
#include "tw/core/install_tree.hpp"

namespace tw::platform {

std::expected<void, std::string> check_replaceable(const std::filesystem::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return std::unexpected(file.string() + ": " + posix::errno_text());
  if (!S_ISREG(st.st_mode)) return std::unexpected(file.string() + " is not a regular file");
  // The effective ids decide, as they do for the rename itself.
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
    return std::unexpected(file.string() + " is not writable (" + posix::errno_text() + ")");
  }
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return std::unexpected(folder.string() + " is not writable (" + posix::errno_text() + ")");
  }
  return {};
}

SystemInstaller system_installer() { return SystemInstaller::package_manager; }

bool in_system_install_tree(const std::filesystem::path& file) { return core::in_package_manager_tree(file.native()); }

// A rename over the running file is atomic here; nothing needs to stand aside.
std::expected<void, std::string> replace_executable(const std::filesystem::path& replacement,
                                                    const std::filesystem::path& exe, const std::filesystem::path&) {
  if (::rename(replacement.c_str(), exe.c_str()) != 0) return std::unexpected(posix::errno_text());
  return {};
}

}  // namespace tw::platform
