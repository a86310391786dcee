// The app's own tree walks over links: sizes count a link by itself and never what it leads to.
#include <gtest/gtest.h>

#include "app/library/addon_tree.hpp"
#include "app/library/library_space.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;

class TreeWalksTest : public tw::test::TempDirTest {
 protected:
  // `dir` holding 10 bytes of its own, a folder link and a file link to a large file outside,
  // and a link back to itself.
  void links_beside(const fs::path& dir) {
    put(root_ / "outside" / "huge.bin", std::string(4096, 'h'));
    put(dir / "own.bin", "0123456789");
    fs::create_directory_symlink(root_ / "outside", dir / "dirlink");
    fs::create_symlink(root_ / "outside" / "huge.bin", dir / "filelink");
    fs::create_directory_symlink(dir, dir / "loop");
  }
};

TEST_F(TreeWalksTest, AddonSizeCountsLinksByTheirOwnLength) {
  const fs::path dir = root_ / "Mod_0123456789ABCDEF";
  links_beside(dir / "data");
  const uint64_t links = (root_ / "outside").native().size() + (root_ / "outside" / "huge.bin").native().size() +
                         (dir / "data").native().size();
  EXPECT_EQ(addon_tree_size(dir), 10u + links);
}

TEST_F(TreeWalksTest, CacheSizeSkipsLinksAndSharedFiles) {
  const fs::path cache = root_ / "cache" / "mods";
  links_beside(cache / "GUID" / "1.0.0");
  put(cache / "GUID" / "1.0.1" / "new.bin", "abc");
  fs::create_hard_link(cache / "GUID" / "1.0.1" / "new.bin", cache / "GUID" / "1.0.0" / "shared.bin");
  EXPECT_EQ(cache_own_bytes(cache), 10u) << "only own.bin: links and hard-linked files are not the cache's own";
}

}  // namespace
}  // namespace tw::app
