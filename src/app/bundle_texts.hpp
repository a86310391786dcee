// What the diagnostics bundle does to the texts it packs: the home folder written as "~", and
// a log cut to its last part.
//
// Pure functions and plain file reads; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/json.hpp"

namespace tw::app {

// Every occurrence of `home` in `text` that is the whole of a path's leading part (followed by
// a separator, a quote, white space, another delimiter or the end) becomes "~". `home` with a
// trailing separator is taken without it; a home of "/" or "" changes nothing.
std::string tilde_home(std::string text, std::string_view home);

// The same inside every string of `value`.
void tilde_home(Json& value, std::string_view home);

struct LogTail {
  std::string bytes;
  uint64_t total = 0;  // the file's size when read
  bool cut() const { return bytes.size() < total; }
};

// The last `max_bytes` of the regular file `path`, never through a link: a link, a folder or
// anything but a regular file is an error, and so is a read failure.
std::expected<LogTail, std::string> read_log_tail(const std::filesystem::path& path, uint64_t max_bytes);

}  // namespace tw::app
