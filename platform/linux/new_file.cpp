#include "tw/platform/new_file.hpp"

#include <cerrno>
#include <cstring>

#include "sys_error.hpp"

namespace tw::platform {

std::expected<std::FILE*, std::string> create_new_file(const std::filesystem::path& path) {
  if (std::FILE* file = std::fopen(path.c_str(), "wbx")) return file;
  return std::unexpected(posix::errno_text());
}

}  // namespace tw::platform
