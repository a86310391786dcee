#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "temp_home.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

using testing::TempHomeTest;

class LinksTest : public TempHomeTest {
 protected:
  std::unique_ptr<Platform> platform_ = make_native_platform();
};

TEST_F(LinksTest, DirectoryLinksStoreTheAbsoluteTargetAndNeverReplaceAnything) {
  put(root_ / "target" / "file.txt", "x");
  const fs::path saved_cwd = fs::current_path();
  fs::current_path(root_);
  const auto made = platform_->make_dir_link("target", root_ / "link");
  fs::current_path(saved_cwd);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(platform_->dir_link_target(root_ / "link"), root_ / "target");
  EXPECT_TRUE(fs::exists(root_ / "link" / "file.txt"));
  EXPECT_EQ(platform_->dir_link_target(root_ / "target"), std::nullopt) << "a real folder is no link";
  EXPECT_EQ(platform_->dir_link_target(root_ / "absent"), std::nullopt);

  const auto again = platform_->make_dir_link(root_ / "elsewhere", root_ / "link");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), std::make_error_code(std::errc::file_exists).message());
  EXPECT_EQ(fs::read_symlink(root_ / "link"), root_ / "target");
}

TEST_F(LinksTest, HardLinksShareTheFileAndLinkALinkItself) {
  put(root_ / "a.bin", "data");
  ASSERT_TRUE(platform_->hard_link_or_copy(root_ / "a.bin", root_ / "b.bin"));
  EXPECT_TRUE(fs::equivalent(root_ / "a.bin", root_ / "b.bin"));

  fs::create_symlink("/nowhere/at/all", root_ / "sym");
  ASSERT_TRUE(platform_->hard_link_or_copy(root_ / "sym", root_ / "sym2"));
  EXPECT_TRUE(fs::is_symlink(root_ / "sym2"));
  EXPECT_EQ(fs::read_symlink(root_ / "sym2"), "/nowhere/at/all");

  const auto taken = platform_->hard_link_or_copy(root_ / "a.bin", root_ / "b.bin");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), std::make_error_code(std::errc::file_exists).message());
  const auto gone = platform_->hard_link_or_copy(root_ / "absent", root_ / "c.bin");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_FALSE(fs::exists(root_ / "c.bin"));
}

TEST_F(LinksTest, AcrossFileSystemsTheFileIsCopied) {
  // /dev/shm is a memory file system on most Linux machines, apart from the temp folder's.
  struct stat shm {}, tmp {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(root_.c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev) {
    GTEST_SKIP() << "no second file system to link across";
  }
  const fs::path other = fs::path("/dev/shm") / root_.filename();
  put(other / "big.pak", "payload");
  fs::create_symlink("target-text", other / "sym");
  const auto copied = platform_->hard_link_or_copy(other / "big.pak", root_ / "big.pak");
  const auto link_copied = platform_->hard_link_or_copy(other / "sym", root_ / "sym");
  std::ifstream in(root_ / "big.pak");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const bool equivalent = fs::equivalent(other / "big.pak", root_ / "big.pak");
  fs::remove_all(other);
  ASSERT_TRUE(copied) << copied.error();
  ASSERT_TRUE(link_copied) << link_copied.error();
  EXPECT_EQ(text, "payload");
  EXPECT_FALSE(equivalent);
  EXPECT_EQ(fs::read_symlink(root_ / "sym"), "target-text");
}

TEST_F(LinksTest, RemovingTakesLinksFilesAndEmptyFoldersButNotContent) {
  put(root_ / "target" / "keep.txt", "x");
  fs::create_directory_symlink(root_ / "target", root_ / "dirlink");
  fs::create_directory(root_ / "empty");
  put(root_ / "file.txt", "x");
  put(root_ / "full" / "inside.txt", "x");

  for (const char* name : {"dirlink", "empty", "file.txt", "absent"}) {
    const auto removed = platform_->remove_link(root_ / name);
    EXPECT_TRUE(removed) << name << ": " << removed.error();
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / name))) << name;
  }
  EXPECT_TRUE(fs::exists(root_ / "target" / "keep.txt")) << "a link's target is never touched";
  const auto full = platform_->remove_link(root_ / "full");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), std::make_error_code(std::errc::directory_not_empty).message());
  EXPECT_TRUE(fs::exists(root_ / "full" / "inside.txt"));
}

}  // namespace
}  // namespace tw::platform
