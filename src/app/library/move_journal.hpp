// What an unfinished library move wrote into its target, kept in the launcher's data folder
// ("library-move.journal") from the move's start until it ends well: a move cut off by a crash or
// a power cut leaves it behind, so that a later move into another folder can offer to take away
// exactly those copies and nothing else that folder holds. Each name is recorded before it is
// written; a record of a name never written removes nothing.
//
// Format: the target folder (UTF-8) on the first line, then one line per name below it, "d " for
// a folder the move made, "f " for an entry it wrote.
//
// Thread safety: one journal per move (moves run one at a time); the free functions read and
// remove files and may run on any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tw::app {

struct SharedState;

class MoveJournal {
 public:
  // Starts the journal of a move into `target`; without a data folder nothing is kept.
  MoveJournal(const SharedState& state, const std::filesystem::path& target);
  void folder_made(const std::filesystem::path& relative) { write('d', relative); }
  void entry_written(const std::filesystem::path& relative) { write('f', relative); }
  // The move ended well: nothing of it is unfinished.
  void finish();

 private:
  void write(char kind, const std::filesystem::path& relative);
  std::filesystem::path path_;
  std::ofstream out_;
};

struct CutOffMove {
  std::filesystem::path folder;
  std::vector<std::filesystem::path> folders;  // made by the move, below `folder`, in the order made
  std::vector<std::filesystem::path> entries;  // written by it
};

// The unfinished move the journal names, if any; none when its folder is the library now.
std::optional<CutOffMove> cut_off_move(const SharedState& state);

// Removes what the unfinished move wrote: each recorded entry as itself (a link is never
// followed, and a folder on the way that has become a link is not entered), then each folder
// it made, where empty. Then forgets the move. Returns the entries removed. Error: "No cut-off
// move to clean up." or "Cannot open {folder} ({error})".
std::expected<size_t, std::string> remove_cut_off_copies(const SharedState& state);

}  // namespace tw::app
