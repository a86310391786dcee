// Starting programs on Windows: the command line built by the rules CommandLineToArgvW and the
// C runtime read back, captured runs without a console window, detached starts, the process
// list and this program's own path.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "tw/platform/platform.hpp"

namespace tw::platform::win {

// One argument quoted so that the C runtime (and CommandLineToArgvW) reads it back unchanged:
// bare when it holds no space, tab, line break or double quote and is not empty; otherwise in
// double quotes, with each double quote escaped and the backslashes before a quote or before
// the closing quote doubled.
std::wstring quote_argument(std::wstring_view arg);

// The whole command line: the program in double quotes (its own rules: no escapes, so a
// program name may not hold a double quote), then each argument quoted as above. Error: a
// double quote in the program, or a NUL in anything.
std::expected<std::wstring, std::string> command_line(const std::string& program,
                                                      const std::vector<std::string>& args);

std::expected<ProcessOutput, std::string> run_captured(const std::string& program,
                                                       const std::vector<std::string>& args);

std::expected<void, std::string> start_detached(const std::string& program, const std::vector<std::string>& args);

// szExeFile of every process in a fresh Toolhelp snapshot.
std::vector<std::string> running_executable_names();

std::expected<std::filesystem::path, std::string> own_executable();

}  // namespace tw::platform::win
