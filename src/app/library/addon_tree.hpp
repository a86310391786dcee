// The bytes below an addon folder whose meta gives no package size, walked through the
// platform's listing so that no kind of link (a junction on Windows) is followed.
//
// Thread safety: no shared state; safe on any thread.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tw::app {

// Every non-directory entry below `dir`: files by their size, links by the length of the path
// they store (never followed). Folders that cannot be listed are passed over.
uint64_t addon_tree_size(const std::filesystem::path& dir);

}  // namespace tw::app
