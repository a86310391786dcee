// The road to a library that copies nothing: the game's addons stay where they are and the
// inventory goes on reading them beside the library; a move (library_move_run.hpp) is the other
// road, for a player who wants one place for everything.
//
// Thread safety: any thread; the configuration is changed through its own lock.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tw::app {

struct SharedState;

// Makes `new_dir` the library: creates `new_dir`/addons, sets and saves `libraryDir`. Errors:
// kNoFolderGivenMessage, the absolute-path message, kDestinationInsideSourceMessage, "Cannot
// create the library folder ({error})", the configuration's messages.
std::expected<void, std::string> make_empty_library(SharedState& state, const std::string& new_dir);

// A folder to offer for a new library: "TWLauncher/Library" in the home folder; none when the
// home folder is unknown.
std::optional<std::filesystem::path> suggested_library_dir();

}  // namespace tw::app
