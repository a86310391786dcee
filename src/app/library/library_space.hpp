// What the Mods screen's storage card shows besides the mods' own sizes: the free and total
// space of the file system that holds the library, and the bytes that only the version cache
// holds.
//
// Thread safety: reads the configuration snapshot and the file system; call from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app/json.hpp"

namespace tw::app {

struct SharedState;

struct LibrarySpace {
  std::optional<std::filesystem::path> path;  // the library folder, else the game addons folder
  std::optional<uint64_t> free_bytes;         // unknown without a path
  std::optional<uint64_t> total_bytes;
  uint64_t cache_bytes = 0;  // files under <library>/cache/mods that no installed addon shares
};

// Bytes of the regular files under `cache_dir` that have a single link. A snapshot is made of
// hard links to the installed addon, so it costs nothing until the addon moves on to a newer
// version; from then the old files are the cache's alone, and that is the space it takes. An
// absent or unreadable folder counts 0 (entries that cannot be read are skipped).
uint64_t cache_own_bytes(const std::filesystem::path& cache_dir);

// The figures for the configured library. Error: "Cannot read the free space of {path}
// ({system text})".
std::expected<LibrarySpace, std::string> library_space(const SharedState& state);

// {"path" (string or null), "freeBytes", "totalBytes" (numbers, or null without a path),
// "cacheBytes"}, in that order.
Json to_json(const LibrarySpace& space);

}  // namespace tw::app
