// The executable itself: restarting it in place, and reading diagnostic switches.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

// The executable's path. When the file was replaced after this process started (an update),
// the kernel's link names the old, deleted file; the new file at the same path is the one to
// start.
std::expected<std::string, std::string> own_executable() {
  std::error_code ec;
  std::string path = fs::read_symlink("/proc/self/exe", ec).native();
  if (ec) return std::unexpected("Cannot find the launcher's own executable (" + ec.message() + ")");
  if (path.ends_with(kDeletedSuffix)) {
    const std::string current = path.substr(0, path.size() - kDeletedSuffix.size());
    if (fs::exists(current, ec)) path = current;
  }
  return path;
}

}  // namespace

std::expected<void, std::string> restart_self(std::span<const std::string> args) {
  const auto exe = own_executable();
  if (!exe) return std::unexpected(exe.error());
  std::vector<std::string> strings{*exe};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  ::execv(exe->c_str(), argv.data());
  return std::unexpected("Cannot restart " + *exe + " (" + std::strerror(errno) + ")");
}

std::optional<std::string> environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace tw::platform
