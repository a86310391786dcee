// Folder links (symbolic links on Linux, junctions on Windows), hard links, and removing links
// without ever taking what they lead to.
#include "contract.hpp"

namespace tw::platform::contract {
namespace {

using LinksContract = ContractTest;

TEST_F(LinksContract, FolderLinksLeadToTheirTargetAndAreRemovedAlone) {
  const fs::path target = root_ / u8("mod \xc3\xa9");
  put(target / "data.pak", "payload");
  const fs::path link = root_ / "profile" / "Mod_1A2B";
  fs::create_directories(link.parent_path());
  const auto made = platform_->make_dir_link(target, link);
  if (!made && running_under_wine()) GTEST_SKIP() << "Wine 8 cannot create junctions (" << made.error() << ")";
  ASSERT_TRUE(made) << made.error();

  EXPECT_EQ(platform_->dir_link_target(link), target);
  EXPECT_EQ(slurp(link / "data.pak"), "payload");
  EXPECT_FALSE(platform_->make_dir_link(root_ / "elsewhere", link)) << "something stands there already";
  EXPECT_EQ(platform_->dir_link_target(link), target) << "and it is left as it was";
  const auto removed = platform_->remove_link(link);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(slurp(target / "data.pak"), "payload") << "the target is left alone";
}

TEST_F(LinksContract, RemovingTakesFilesAndEmptyFoldersButNeverContent) {
  put(root_ / "file.txt", "x");
  fs::create_directories(root_ / "empty");
  put(root_ / "full" / "keep.txt", "keep");
  for (const fs::path& gone : {root_ / "file.txt", root_ / "empty", root_ / "absent", root_ / "absent-dir" / "absent"}) {
    const auto removed = platform_->remove_link(gone);
    EXPECT_TRUE(removed) << gone << ": " << removed.error();
    EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
  }
  EXPECT_FALSE(platform_->remove_link(root_ / "full"));
  EXPECT_EQ(slurp(root_ / "full" / "keep.txt"), "keep");
  EXPECT_EQ(platform_->dir_link_target(root_ / "full"), std::nullopt) << "a plain folder is no link";
  EXPECT_EQ(platform_->dir_link_target(root_ / "absent"), std::nullopt);
}

TEST_F(LinksContract, HardLinksShareTheFile) {
  const fs::path a = root_ / "a.pak";
  const fs::path b = root_ / u8("b \xc3\xa9.pak");
  put(a, "data");
  const auto linked = platform_->hard_link_or_copy(a, b);
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ(slurp(b), "data");
  put(a, "changed in place");
  EXPECT_EQ(slurp(b), "changed in place") << "one file under two names, not a copy";

  EXPECT_FALSE(platform_->hard_link_or_copy(a, b)) << "the name is taken";
  EXPECT_FALSE(platform_->hard_link_or_copy(root_ / "absent.pak", root_ / "c.pak"));
  EXPECT_FALSE(fs::exists(root_ / "c.pak")) << "nothing is left behind";
}

}  // namespace
}  // namespace tw::platform::contract
