// The file that starts this launcher, for what other programs are told to run (join links, a
// Steam shortcut, the applications menu): the portable bundle's start program when the launcher
// runs from one (the executable inside needs the environment that program gives it), else the
// executable itself.
//
// Thread safety: safe on any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "tw/platform/platform.hpp"

namespace tw::app {

std::expected<std::filesystem::path, std::string> launcher_entry_point(const platform::Platform& platform);

}  // namespace tw::app
