// Replacing a kept file whole (the configuration, the profiles, the game's per-addon settings,
// and every other file the launcher keeps): the new content goes to a sibling temporary, flushed
// to the device (Platform::write_file_synced), which is renamed over the file; the folder's
// entries are flushed after it. A process that dies at any moment leaves the old or the new
// file (plus, at worst, the temporary); the flushes carry that over a power loss.
//
// A write that fails (a full disk, a folder that turned read-only) removes its temporary and
// leaves the old file as it was, so a failure never leaves anything behind. Every kept file
// goes through `replace_file`, or through `write_temp_file` and `rename_into_place` where a
// step must sit between the two.
//
// Plain file-system work; safe on any thread for different files.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "tw/platform/platform.hpp"

namespace tw::app {

// Writes `bytes` to `temp` and flushes them. Error: the system's text ("No space left on
// device"); `temp` is removed.
std::expected<void, std::string> write_temp_file(const platform::Platform& platform, const std::filesystem::path& temp,
                                                 std::string_view bytes);

// Renames `temp` over `file` (both in one folder), then flushes that folder. Error: the
// system's text; when the rename failed, `file` is unchanged and `temp` is removed.
std::expected<void, std::string> rename_into_place(const platform::Platform& platform, const std::filesystem::path& temp,
                                                   const std::filesystem::path& file);

// Which step of `replace_file` failed (callers name them apart: "Could not write config" and
// "Could not replace config"), with the system's text.
struct ReplaceError {
  enum class Step { write, replace };
  Step step;
  std::string cause;
};

// write_temp_file, then rename_into_place. On failure `file` is as it was and `temp` is gone.
std::expected<void, ReplaceError> replace_file(const platform::Platform& platform, const std::filesystem::path& temp,
                                               const std::filesystem::path& file, std::string_view bytes);

}  // namespace tw::app
