// Whole-file reads and writes with the system's error text, for the small JSON files the mod
// library reads (meta-side settings, manifests) and writes (the game's per-addon settings).
//
// Plain functions over the file system; safe on any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tw::app {

// The whole content of `path`, or the system's message; "not a regular file" for a directory, a
// FIFO or a device, which are never opened (a FIFO would block the reader).
std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path);

// Creates or truncates `path` and writes `bytes`; the system's message on failure.
std::expected<void, std::string> write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tw::app
