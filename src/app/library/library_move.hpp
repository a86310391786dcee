// What a library move does, worked out before anything is copied: every step, in order, and the
// room the steps take on the target.
//
// A first move (no library folder yet) copies the game's addons folder into <new>/addons. A
// move of an existing library takes the whole of it, so that nothing it kept stays behind, and
// the game's addons too, as a first move does:
//   the game's addons    copied into addons/ first, except a mod the library holds as well
//                        (by folder name or GUID), whose library copy wins whole;
//   addons/...           copied, file by file;
//   cache/mods/...       hard-linked: to the new copy of the same file where the snapshot shares
//                        it with an addon in addons/, else to the old snapshot's file (where the
//                        two folders are on one file system; a copy otherwise);
//   profiles/...         each directory link rebuilt, pointing into the new library when it
//                        pointed into the old one; other files copied.
// Empty folders in these are made again (an empty version folder still names a cached version).
// The old library is left as it was. The room counted for a file is its size less that of a file
// already at its target (a cut-off move's copy), which the move replaces.
//
// Thread safety: plain functions over the file system and SharedState's locks; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "tw/platform/platform.hpp"

namespace tw::app {

struct SharedState;

struct MoveItem {
  enum class Step { copy, link, dir_link, folder };
  Step step = Step::copy;
  std::filesystem::path source;    // the file or link in the old place
  std::filesystem::path relative;  // below the source root, and below the destination root
  std::filesystem::path from;      // link: the file to link to; dir_link: the link's new target
  uint64_t bytes = 0;              // room it takes on the target
};

struct MovePlan {
  bool whole_library = false;  // an existing library is moved (not the game's addons)
  std::filesystem::path source_root;
  std::filesystem::path destination_root;
  std::vector<MoveItem> items;  // in the order they must run: copies before links to them
  uint64_t needed_bytes = 0;
};

inline constexpr char kNoGameAddonsMessage[] = "No game addons directory detected.";
inline constexpr char kNoFolderGivenMessage[] = "No library folder given.";
inline constexpr char kDestinationInsideSourceMessage[] =
    "The new library folder cannot lie inside the game addons directory.";
inline constexpr char kDestinationInsideLibraryMessage[] =
    "The new library folder cannot lie inside the current library.";

// Plans the move to `new_dir`. A library counts as existing when `libraryDir` is set, names a
// folder, and is not `new_dir` itself (moving a library onto itself copies the game's addons
// again, as a first move does). Errors: kNoFolderGivenMessage, the absolute-path message,
// kNoGameAddonsMessage (a first move only), kDestinationInsideSourceMessage,
// kDestinationInsideLibraryMessage (inside the game addons folder is refused in both kinds of
// move). Folders that cannot be listed add nothing.
std::expected<MovePlan, std::string> plan_library_move(const SharedState& state, const std::string& new_dir);

// Refuses a plan the target's file system has no room for:
//   "Not enough free space in {folder}: {needed} needed, {free} free"
// A failure to read the free space is no refusal: the copy itself then reports a full disk.
std::expected<void, std::string> check_move_space(const platform::Platform& platform, const MovePlan& plan,
                                                  const std::string& new_dir);

}  // namespace tw::app
