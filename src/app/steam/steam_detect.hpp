// Steam and game detection: where the Steam client is, which library holds the game, its build,
// the last account's display name and the game's per-user addons folder. Reads a few small
// KeyValues files and file metadata; writes nothing. Every problem reduces to "not found" or
// to a null field.
//
// Thread safety: plain functions over the file system; safe on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/steam/game_id.hpp"
#include "app/steam/steam_info.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {

// Steam's KeyValues files larger than this are treated as unreadable: real ones are a few
// kilobytes, and detection runs before the window appears.
inline constexpr uint64_t kMaxSteamFileBytes = uint64_t{4} << 20;

// The Steam libraries in search order: the root first, then the entries of
// "steamapps/libraryfolders.vdf" with all-digit keys in key byte order, without repeats.
std::vector<std::filesystem::path> steam_library_folders(const std::filesystem::path& steam_root);

// Runs the whole detection. Nothing when Steam (its root and client) is not found.
std::optional<SteamInfo> detect_steam_info(const platform::Platform& platform);

// The game's Documents folder as the platform finds it for the detected libraries, or nothing.
std::optional<std::filesystem::path> game_documents_dir(const platform::Platform& platform);

}  // namespace tw::app
