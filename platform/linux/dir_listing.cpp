#include "tw/platform/dir_listing.hpp"

#include <system_error>

namespace tw::platform {

namespace fs = std::filesystem;

std::expected<std::vector<DirEntry>, std::string> list_dir(const fs::path& dir, FileSizes sizes) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(ec.message());
  std::vector<DirEntry> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(ec.message());
    std::error_code entry_ec;
    // The type the listing gave, so most entries cost no extra call; lstat otherwise.
    const fs::file_status status = it->symlink_status(entry_ec);
    if (entry_ec) continue;  // gone since it was listed
    DirEntry entry{.path = it->path()};
    if (fs::is_symlink(status)) {
      entry.kind = EntryKind::link;
    } else if (fs::is_directory(status)) {
      entry.kind = EntryKind::directory;
    } else if (fs::is_regular_file(status)) {
      entry.kind = EntryKind::file;
      if (sizes == FileSizes::wanted) {
        const uintmax_t size = it->file_size(entry_ec);
        entry.size = entry_ec ? 0 : size;
      }
    }
    out.push_back(std::move(entry));
  }
  if (ec) return std::unexpected(ec.message());
  return out;
}

std::expected<void, std::string> remove_tree(const fs::path& path) {
  // remove_all here removes a symbolic link itself, never its target.
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace tw::platform
