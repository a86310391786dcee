// Working by name inside the launcher's own folders: a link planted at a folder or at a name is
// never followed, and what stands at a name is removed as itself.
#include "contract.hpp"

#include <algorithm>
#include <map>

namespace tw::platform::contract {
namespace {

// Every test gets a library folder to work in and an outside folder that planted links point to.
// The paths are built from root_ in member initialisers, which works because the base class is
// constructed first.
class OwnFolderContract : public ContractTest {
 protected:
  fs::path outside = root_ / "outside";
  fs::path library = root_ / u8("library \xc3\xa9");

  void SetUp() override {
    put(outside / "taxes.pdf", "mine");
    fs::create_directories(library);
  }

  // Gives null after recording a failure, because ASSERT macros cannot be used in a function that
  // returns a value. Callers must therefore assert the pointer before using it.
  std::unique_ptr<OwnFolder> open_library() {
    auto folder = platform_->open_own_folder(library);
    EXPECT_TRUE(folder) << folder.error();
    return folder ? std::move(*folder) : nullptr;
  }

  // A folder link at `link` to the outside folder; false (the test skips) where the host cannot
  // make one.
  bool plant(const fs::path& link) {
    // Only Wine is excused for failing to make the link. Elsewhere the failure is recorded here,
    // so the test still fails even though its caller then skips.
    const auto made = platform_->make_dir_link(outside, link);
    if (!made && running_under_wine()) return false;
    EXPECT_TRUE(made) << made.error();
    return made.has_value();
  }

  // The content check catches a file overwritten or removed through a link, and the count catches
  // one created through it: a stray copy would make the count 2.
  void expect_outside_untouched() {
    EXPECT_EQ(slurp(outside / "taxes.pdf"), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << "nothing added";
  }
};

TEST_F(OwnFolderContract, FoldersAreMadeAndOpenedButNeverThroughALink) {
  auto lib = open_library();
  ASSERT_TRUE(lib);
  auto made = lib->folder(u8("profiles \xc3\xa9"), true);
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(fs::is_directory(library / u8("profiles \xc3\xa9")));
  EXPECT_EQ((*made)->path(), library / u8("profiles \xc3\xa9"));
  auto sub = (*made)->folder("addons", true);
  ASSERT_TRUE(sub) << sub.error();
  // Copying through the nested handle shows that a folder made two levels down is usable, and the
  // path read back shows that it sits where it should.
  ASSERT_TRUE((*sub)->copy_new(outside / "taxes.pdf", "copy.pdf"));
  EXPECT_EQ(slurp(library / u8("profiles \xc3\xa9") / "addons" / "copy.pdf"), "mine");
  EXPECT_FALSE(lib->folder("absent", false)) << "not made unless asked";
  EXPECT_FALSE(fs::exists(library / "absent"));

  if (!plant(library / "linked")) GTEST_SKIP() << "Wine 8 cannot create junctions";
  // Asking for creation must not change the answer: a link already at the name is neither accepted
  // as the folder nor replaced by one.
  for (const bool create : {false, true}) {
    const auto refused = lib->folder("linked", create);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "linked is a link, not a folder");
  }
  expect_outside_untouched();
}

TEST_F(OwnFolderContract, ListsEntriesAsThemselvesAndRemovesOnlyLinksAndEmptyFolders) {
  auto lib = open_library();
  ASSERT_TRUE(lib);
  put(library / "stray.txt", "player's");
  put(library / "Full" / "inside.txt", "player's too");
  fs::create_directories(library / "Empty");
  // Planted before the listing so that the link shows up in it. The result is kept and the skip
  // left until later, so files and folders are checked even where no link can be made.
  const bool linked = plant(library / "Mod_1A2B");

  auto entries = lib->entries();
  ASSERT_TRUE(entries) << entries.error();
  // Keyed by name because a listing promises no order.
  std::map<std::string, EntryKind> kinds;
  for (const DirEntry& e : *entries) {
    EXPECT_EQ(e.path.parent_path(), library);
    kinds[e.path.filename().string()] = e.kind;
  }
  std::map<std::string, EntryKind> expected = {
      {"stray.txt", EntryKind::file}, {"Full", EntryKind::directory}, {"Empty", EntryKind::directory}};
  if (linked) expected["Mod_1A2B"] = EntryKind::link;
  EXPECT_EQ(kinds, expected);

  EXPECT_FALSE(lib->remove_link("stray.txt")) << "a file is no link";
  EXPECT_FALSE(lib->remove_link("Full"));
  // An empty folder is removed like a link, and a name with nothing at it is success, so a
  // repeated removal does no harm.
  EXPECT_TRUE(lib->remove_link("Empty"));
  EXPECT_TRUE(lib->remove_link("absent"));
  EXPECT_EQ(slurp(library / "stray.txt"), "player's");
  EXPECT_EQ(slurp(library / "Full" / "inside.txt"), "player's too");
  EXPECT_FALSE(fs::exists(library / "Empty"));
  if (!linked) GTEST_SKIP() << "Wine 8 cannot create junctions";
  // The target is read while the link still stands. A name that holds a plain file gives no target
  // rather than an error.
  EXPECT_EQ(lib->link_target("Mod_1A2B"), outside);
  EXPECT_EQ(lib->link_target("stray.txt"), std::nullopt);
  const auto removed = lib->remove_link("Mod_1A2B");
  ASSERT_TRUE(removed) << removed.error();
  // symlink_status looks at the name itself. A plain exists would follow the link and also answer
  // false for one left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(library / "Mod_1A2B")));
  expect_outside_untouched();
}

TEST_F(OwnFolderContract, NewFilesAreMadeExclusivelyAfterWhatStoodThereIsRemovedAsItself) {
  auto lib = open_library();
  ASSERT_TRUE(lib);
  put(library / "data.pak", "older copy");
  put(library / "source.pak", "new bytes");
  // Both ways of making a file must refuse a taken name, so a caller replaces a file by calling
  // remove_entry first, as the steps below do.
  EXPECT_FALSE(lib->copy_new(library / "source.pak", "data.pak")) << "never over a file";
  EXPECT_FALSE(lib->hard_link_or_copy(library / "source.pak", "data.pak"));
  EXPECT_EQ(slurp(library / "data.pak"), "older copy");
  EXPECT_FALSE(lib->copy_new(library / "absent.pak", "new.pak"));
  // A source that cannot be opened must not leave an empty file at the new name, which would block
  // the next attempt.
  EXPECT_FALSE(fs::exists(library / "new.pak")) << "nothing left behind";

  ASSERT_TRUE(lib->remove_entry("data.pak"));
  ASSERT_TRUE(lib->remove_entry("data.pak")) << "nothing there is success";
  const auto copied = lib->copy_new(library / "source.pak", "data.pak");
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(slurp(library / "data.pak"), "new bytes");
  ASSERT_TRUE(lib->remove_entry("data.pak"));
  // Whether a hard link or a copy was made depends on the file system, so only the content is
  // compared.
  const auto linked = lib->hard_link_or_copy(library / "source.pak", "data.pak");
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ(slurp(library / "data.pak"), "new bytes");
  put(library / "Full" / "x", "x");
  EXPECT_FALSE(lib->remove_entry("Full")) << "a folder with content stays";

  // The link leads to a folder although its name looks like a file's. It has to block the copy,
  // and remove_entry must then take away the link and not what it leads to, which frees the name
  // for a real file.
  if (!plant(library / "planted.pak")) GTEST_SKIP() << "Wine 8 cannot create junctions";
  EXPECT_FALSE(lib->copy_new(library / "source.pak", "planted.pak")) << "never through a link";
  expect_outside_untouched();
  ASSERT_TRUE(lib->remove_entry("planted.pak"));
  expect_outside_untouched();
  ASSERT_TRUE(lib->copy_new(library / "source.pak", "planted.pak"));
  EXPECT_EQ(slurp(library / "planted.pak"), "new bytes");
  EXPECT_FALSE(fs::is_symlink(library / "planted.pak"));
  expect_outside_untouched();
}

}  // namespace
}  // namespace tw::platform::contract
