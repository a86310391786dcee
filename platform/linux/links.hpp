// Directory links, hard links and link removal on POSIX (see the links section of
// tw::platform::Platform). A directory junction of Windows is a symbolic link to the absolute
// target here.
#pragma once

#include "tw/platform/platform.hpp"

namespace tw::platform::posix {

std::expected<void, std::string> make_dir_link(const fs::path& target, const fs::path& link);
std::expected<void, std::string> hard_link_or_copy(const fs::path& from, const fs::path& to);
std::expected<void, std::string> remove_link(const fs::path& path);
std::optional<fs::path> dir_link_target(const fs::path& path);

}  // namespace tw::platform::posix
