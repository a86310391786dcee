/*
 * Adds up the sizes below an addon folder by taking folders off a work list and putting their
 * subfolders back on it until none is left.
 */
#include "app/library/addon_tree.hpp"

#include <system_error>
#include <vector>

#include "tw/platform/dir_listing.hpp"

namespace tw::app {

uint64_t addon_tree_size(const std::filesystem::path& dir) {
  uint64_t total = 0;
  // A work list rather than recursion: a deep tree cannot exhaust the stack.
  std::vector<std::filesystem::path> pending{dir};
  while (!pending.empty()) {
    // Moved out before pop_back destroys the element; the pushes below could also relocate the
    // vector's storage.
    const std::filesystem::path next = std::move(pending.back());
    pending.pop_back();
    const auto entries = platform::list_dir(next);
    if (!entries) continue;
    for (const platform::DirEntry& entry : *entries) {
      switch (entry.kind) {
        case platform::EntryKind::directory:
          pending.push_back(entry.path);
          break;
        case platform::EntryKind::file:
          total += entry.size;
          break;
        case platform::EntryKind::link: {
          std::error_code ec;
          const auto target = std::filesystem::read_symlink(entry.path, ec);
          // Counted in the path's native characters, which are wchar_t units on Windows, not
          // bytes.
          if (!ec) total += target.native().size();
          break;
        }
        case platform::EntryKind::other:
          break;
      }
    }
  }
  return total;
}

}  // namespace tw::app
