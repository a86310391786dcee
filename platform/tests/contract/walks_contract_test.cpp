// Listing a folder for a tree walk and removing a tree: each entry's own kind, a folder link
// never followed, never emptied.
#include <algorithm>

#include "contract.hpp"
#include "tw/platform/dir_listing.hpp"

namespace tw::platform::contract {
namespace {

using WalksContract = ContractTest;

TEST_F(WalksContract, ListingGivesEachEntrysOwnKindAndRemovingNeverFollowsALink) {
  const fs::path outside = root_ / "outside";
  put(outside / "secret.pak", "not ours");
  const fs::path tree = root_ / u8("tree \xc3\xa9");
  put(tree / "data.pak", "12345");
  put(tree / "sub" / "deeper.pak", "x");
  fs::create_directories(tree / "empty");
  const auto linked = platform_->make_dir_link(outside, tree / "link");
  const bool have_link = linked.has_value();
  if (!have_link) {
    // Only Wine may lack the link. On other hosts its absence ends the test here, before a
    // shortened list could pass.
    ASSERT_TRUE(running_under_wine()) << linked.error();
  }

  auto listed = list_dir(tree);
  ASSERT_TRUE(listed) << listed.error();
  // Directory order is unspecified, so both listings are sorted by path and can be compared index
  // by index with the wanted list.
  std::sort(listed->begin(), listed->end(), [](const DirEntry& a, const DirEntry& b) { return a.path < b.path; });
  struct Want {
    fs::path path;
    EntryKind kind;
    uint64_t size;
  };
  std::vector<Want> want{{tree / "data.pak", EntryKind::file, 5},
                         {tree / "empty", EntryKind::directory, 0},
                         {tree / "sub", EntryKind::directory, 0}};
  // Position 2 keeps the wanted list in path order: data.pak, empty, link, sub. Links and folders
  // carry size 0, and only the file reports its 5 bytes.
  if (have_link) want.insert(want.begin() + 2, {tree / "link", EntryKind::link, 0});
  // Must be an assertion that stops the test, since the loop indexes the listing by the wanted
  // list's length.
  ASSERT_EQ(listed->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*listed)[i].path, want[i].path);
    EXPECT_EQ((*listed)[i].kind, want[i].kind) << want[i].path;
    EXPECT_EQ((*listed)[i].size, want[i].size) << want[i].path;
  }
  // A walk that needs no sizes gets the same entries and kinds.
  auto unsized = list_dir(tree, FileSizes::not_needed);
  ASSERT_TRUE(unsized) << unsized.error();
  std::sort(unsized->begin(), unsized->end(), [](const DirEntry& a, const DirEntry& b) { return a.path < b.path; });
  ASSERT_EQ(unsized->size(), want.size());
  // Sizes are left out of this comparison because the caller said it does not need them, so their
  // value is not part of the contract.
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*unsized)[i].path, want[i].path);
    EXPECT_EQ((*unsized)[i].kind, want[i].kind) << want[i].path;
  }
  EXPECT_FALSE(list_dir(root_ / "absent")) << "an absent folder is an error, not an empty one";

  // The tree holds a file, a nested file, an empty folder and, where possible, a link, so one call
  // has to deal with each kind.
  const auto removed = remove_tree(tree);
  ASSERT_TRUE(removed) << removed.error();
  // Asks about the name itself without following it, so a link left in place of the tree would
  // also be noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(slurp(outside / "secret.pak"), "not ours") << "the link's target is left alone";
  // Unlike listing, removal accepts an absent folder, so it can be repeated after it has already
  // succeeded.
  EXPECT_TRUE(remove_tree(root_ / "absent")) << "nothing to remove is success";
  if (!have_link) GTEST_SKIP() << "Wine 8 cannot create junctions; files and folders were checked";
}

}  // namespace
}  // namespace tw::platform::contract
