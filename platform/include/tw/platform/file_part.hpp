// Reading one bounded part of a file that someone else writes (the game's logs, Steam's
// account files, an addon's project file): never more than asked for, never blocking on a FIFO
// or a device, never through a link. The file is opened first and its kind taken from the open
// file, so a name swapped for a link between a look at the folder and the read is refused
// rather than followed.
//
// Plain functions with no shared state; safe on any thread, several calls at once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tw::platform {

// Which end of the file a bounded read keeps.
enum class FileEnd { head, tail };

// Whether the folder named to read_file_part may itself be a link. Its parents are followed
// either way: the game's Documents under a compatibility layer are often reached through one.
enum class FolderLinks { refused, followed };

struct FilePart {
  std::string bytes;  // at most the asked number of bytes, from the chosen end
  uint64_t size = 0;  // the file's size when it was opened
  bool cut() const { return bytes.size() < size; }
};

// At most `max_bytes` from the start or the end of the file `name` (a single name, no
// separator) inside `dir`. With FolderLinks::refused the folder is opened without following a
// link and the file is opened inside that open folder (on Windows the folder is held open so it
// cannot be renamed or replaced meanwhile). A file the game is still writing is read as far as
// it exists. Errors: "a link, not followed" (the file, or the refused folder, is a link),
// "not a regular file" (FIFO, device, folder), "not a single name", or the system's text (an
// absent file: "No such file or directory" / "The system cannot find the file specified.").
std::expected<FilePart, std::string> read_file_part(const std::filesystem::path& dir,
                                                    const std::filesystem::path& name, uint64_t max_bytes,
                                                    FileEnd end, FolderLinks folder = FolderLinks::refused);

// read_file_part(path's folder, path's name, ..., FolderLinks::followed): the file itself is
// never followed, its folders are.
std::expected<FilePart, std::string> read_file_part(const std::filesystem::path& path, uint64_t max_bytes,
                                                    FileEnd end);

}  // namespace tw::platform
