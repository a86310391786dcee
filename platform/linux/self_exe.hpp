// The path of the running executable, shared by the restart and by Platform::executable_path.
#pragma once

#include <expected>
#include <string>

namespace tw::platform::posix {

// From /proc/self/exe. When the file was replaced after this process started (an update), the
// kernel's link names the old, deleted file; the new file at the same path is returned then.
// Error: the system's text.
std::expected<std::string, std::string> own_executable();

}  // namespace tw::platform::posix
