// A library move carried out: the steps library_move.hpp plans, one at a time on the blocking
// pool, with "migrate-progress" after each, then the folder becomes the configured library.
// The old place is never changed; in the new one every step works in folders opened without
// following links (move_journal.hpp keeps what an unfinished move wrote). Also what the page is
// shown before the player confirms, and the clean-up of a cut-off move's copies.
//
// Thread safety: any thread; one move or clean-up at a time (SharedState::library_move_running),
// a second one is refused with kMoveRunningMessage. Events go out from the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app/json.hpp"

namespace tw::app {

struct SharedState;

inline constexpr char kMigrateProgressEvent[] = "migrate-progress";
inline constexpr char kMoveRunningMessage[] = "A library move is already running.";

// Moves the library to `new_dir` as planned, then sets and saves `libraryDir`. Events
// {"stage" ("scanning", "copying", "done" or "error"), "current", "total", "currentFile",
// "error"}. Refuses, before anything is copied, a plan's errors, a target without room for it
// ("Not enough free space in …") and a second move while one runs. Errors of the steps:
// "Cannot create destination ({error})", "Cannot create directory ({error})", "Copy failed for
// {file} ({error})", "Internal path error during migration.", the configuration's messages.
std::expected<void, std::string> run_library_move(SharedState& state, const std::string& new_dir);

// The copies a cut-off move left in a folder: the folder and how many of its entries are there.
struct CutOffCopies {
  std::filesystem::path folder;
  size_t files = 0;
};

// What a move to `new_dir` would take, for the page to show before it starts.
struct MovePreview {
  bool whole_library = false;
  std::filesystem::path source_root;
  size_t files = 0;
  uint64_t needed_bytes = 0;
  std::optional<uint64_t> free_bytes;   // none when the system cannot tell
  std::optional<CutOffCopies> cut_off;  // a cut-off move into another folder than `new_dir`
};
// Errors: those of planning the move.
std::expected<MovePreview, std::string> preview_library_move(const SharedState& state, const std::string& new_dir);

// Removes the copies a cut-off move left (move_journal.hpp's remove_cut_off_copies), refused
// while a move runs: the folder and the entries removed.
struct CutOffRemoval {
  std::filesystem::path folder;
  size_t removed = 0;
};
std::expected<CutOffRemoval, std::string> remove_cut_off_move(SharedState& state);

// A MovePreview as the page shows it: folders as the platform displays them.
struct ShownMovePreview {
  bool whole_library = false;
  std::string source;
  size_t files = 0;
  uint64_t needed_bytes = 0;
  std::optional<uint64_t> free_bytes;
  std::optional<std::string> cut_off_folder;  // with cut_off_files, the cut-off move's copies
  size_t cut_off_files = 0;
};
// {"wholeLibrary", "source", "files", "neededBytes", "freeBytes" (null when unknown),
// "cutOffMove" ({"folder", "files"}, or null)}
Json to_json(const ShownMovePreview& preview);

// preview_library_move, shown.
std::expected<ShownMovePreview, std::string> shown_library_move_preview(const SharedState& state,
                                                                        const std::string& new_dir);

// A CutOffRemoval as the page shows it.
struct ShownCutOffRemoval {
  std::string folder;
  size_t removed = 0;
};
// {"folder", "removed"}
Json to_json(const ShownCutOffRemoval& removal);

// remove_cut_off_move, shown.
std::expected<ShownCutOffRemoval, std::string> remove_cut_off_move_shown(SharedState& state);

}  // namespace tw::app
