// Starting a program that outlives the launcher, and listing the running processes' names
// (see Platform::start_detached and Platform::running_executable_names).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tw/platform/platform.hpp"

namespace tw::platform::posix {

std::expected<void, std::string> start_detached(const std::string& program, const std::vector<std::string>& args);

// For every numeric entry of `proc_root`: its "comm" and the file name of the first element of
// its "cmdline" (cut after the last "/" or "\"), each when not empty. Processes that end
// while being read, or that cannot be read, are passed over.
std::vector<std::string> running_executable_names(const std::filesystem::path& proc_root = "/proc");

}  // namespace tw::platform::posix
