/*
 * Makes uniquely named folders, deletes whole trees, and reads and writes files as raw bytes, so
 * line endings stay as given.
 */
#include "tw/testing/temp_dir.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tw::test {

fs::path make_temp_dir(std::string_view stem) {
  // UTF-8 on every system (a plain std::string would go through the ANSI code page on Windows).
  const fs::path base(std::u8string(reinterpret_cast<const char8_t*>(stem.data()), stem.size()));
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The counter keeps names apart within this process even if the random number repeats.
    const std::string tail = "-" + std::to_string(rd()) + "-" + std::to_string(++counter);
    fs::path dir = fs::temp_directory_path() / base;
    // += adds no separator, so "tw-test" becomes one name such as tw-test-123-1, not a nested
    // folder.
    dir += tail;
    std::error_code ec;
    if (fs::create_directory(dir, ec)) return dir;  // false when it exists: pick another name
    if (ec) throw std::runtime_error("cannot make a temporary folder: " + ec.message());
  }
  throw std::runtime_error("cannot find a free temporary folder name");
}

void remove_tree(const fs::path& path) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Rights are added before increment descends, so a locked subfolder can be entered. Links are
    // left out because fs::permissions follows them and would alter a target outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

void write_file(const fs::path& path, std::string_view bytes) {
  // A bare file name has no parent, so there is no folder to make.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open yields the end iterator at once, which gives the empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tw::test
