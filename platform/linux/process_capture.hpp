// Running a program to completion with its output captured (see Platform::run_captured).
#pragma once

#include "tw/platform/platform.hpp"

namespace tw::platform::posix {

std::expected<ProcessOutput, std::string> run_captured(const std::string& program, const std::vector<std::string>& args);

}  // namespace tw::platform::posix
