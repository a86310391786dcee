// The last step of replacing a file whole: the new content, already written and flushed to a
// sibling temporary (Platform::write_file_synced), is renamed over the file, and the folder's
// entries are flushed after it. A process that dies at any moment leaves the old or the new
// file (plus, at worst, the temporary); the flushes carry that over a power loss.
//
// Plain file-system work; safe on any thread for different files.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "tw/platform/platform.hpp"

namespace tw::app {

// Renames `temp` over `file` (both in one folder), then flushes that folder. Error: the
// system's text; when the rename failed, `file` is unchanged and `temp` stays.
std::expected<void, std::string> rename_into_place(const platform::Platform& platform, const std::filesystem::path& temp,
                                                   const std::filesystem::path& file);

}  // namespace tw::app
