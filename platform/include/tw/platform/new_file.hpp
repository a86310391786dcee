// Creating a file that must not exist yet, for writing: a file of the same name that someone
// else put there is never opened or truncated.
//
// Thread safety: a plain function of the file system; safe on any thread.
#pragma once

#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>

namespace tw::platform {

// Creates `path` exclusively and opens it for binary writing. Error: the system's text.
std::expected<std::FILE*, std::string> create_new_file(const std::filesystem::path& path);

}  // namespace tw::platform
