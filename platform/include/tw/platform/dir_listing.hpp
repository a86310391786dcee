// One folder's entries as a tree walk needs them: each entry's own kind, never what a link points
// to, so a walk that descends only into `directory` entries cannot leave the tree or loop.
//
// On Windows a junction, a directory symbolic link and any other name-surrogate reparse point is
// a `link` (the standard library there reports a junction as a plain folder), and a folder of any
// path length is listed. On Linux a symbolic link is a `link`.
//
// Plain functions with no shared state; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::platform {

enum class EntryKind { file, directory, link, other };

struct DirEntry {
  std::filesystem::path path;  // the listed folder joined with the entry's name
  EntryKind kind = EntryKind::other;
  uint64_t size = 0;  // bytes of a `file`; 0 for anything else
};

// Whether a listing fills in the files' sizes: on Linux each size is one more system call per
// file, which a walk that only copies or links the files need not pay.
enum class FileSizes { wanted, not_needed };

// The entries of `dir` in no particular order, without "." and "..". With `not_needed` a file's
// `size` may be 0. Error: the system's text when the folder cannot be opened or read (an absent
// folder included).
std::expected<std::vector<DirEntry>, std::string> list_dir(const std::filesystem::path& dir,
                                                           FileSizes sizes = FileSizes::wanted);

// Removes `path` and, when it is a real folder, everything below it; a link met on the way is
// removed itself and its target left alone (the standard library's remove_all on Windows would
// empty a junction's target). An absent path is success. Error: the system's text of the first
// entry that could not be removed; what could be removed is gone.
std::expected<void, std::string> remove_tree(const std::filesystem::path& path);

}  // namespace tw::platform
