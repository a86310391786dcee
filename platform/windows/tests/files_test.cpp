// The self-updater's checks, and what is Windows' own about manifest checks of addon files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tw/platform/data_file.hpp"
#include "tw/platform/file_part.hpp"
#include "tw/platform/file_replace.hpp"
#include "tw/platform/platform.hpp"
#include "windows_test.hpp"

namespace tw::platform {
namespace {

using testing::TempDirTest;
namespace fs = std::filesystem;

class WindowsFilesTest : public TempDirTest {};

TEST_F(WindowsFilesTest, ReplaceableFiles) {
  put(root_ / L"twlauncher.exe", "old");
  put(root_ / L"locked.exe", "old");
  ::SetFileAttributesW((root_ / L"locked.exe").c_str(), FILE_ATTRIBUTE_READONLY);
  fs::create_directories(root_ / L"folder.exe");

  const auto ok = check_replaceable(root_ / L"twlauncher.exe");
  EXPECT_TRUE(ok) << ok.error();
  const struct {
    fs::path file;
    std::string says;
  } refused[] = {
      {root_ / L"locked.exe", "is not writable"},
      {root_ / L"folder.exe", "is not a regular file"},
      {root_ / L"absent.exe", "absent.exe: "},
  };
  for (const auto& c : refused) {
    const auto got = check_replaceable(c.file);
    ASSERT_FALSE(got) << c.file;
    EXPECT_NE(got.error().find(c.says), std::string::npos) << got.error();
  }
  ::SetFileAttributesW((root_ / L"locked.exe").c_str(), FILE_ATTRIBUTE_NORMAL);

  // The updater's own case: the running program's image may be renamed over.
  const auto own = make_native_platform()->executable_path();
  ASSERT_TRUE(own);
  const auto running = check_replaceable(*own);
  EXPECT_TRUE(running) << running.error();
}

// A device name opens the device in any folder: it is never read as an addon's file.
TEST_F(WindowsFilesTest, ADeviceNameIsNotARegularFile) {
  const auto got = check_manifest_file(root_ / L"NUL", core::Manifest{});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "io: not a regular file");
}

TEST_F(WindowsFilesTest, BoundedReadsRefuseADeviceName) {
  for (const auto end : {FileEnd::head, FileEnd::tail}) {
    const auto got = read_file_part(root_, L"NUL", 64, end);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "not a regular file");
  }
}

// Run by ctest with TW_PART_FIXTURE: a folder link to a session folder, made by the host (Wine
// lists it as a reparse point, though an open handle to it does not say so), is not followed;
// the plain file inside the real folder is read. Wine 8 shows a host-made link to a file as a
// plain file to a listing and to a handle alike, so a file link can be checked on Windows only.
TEST_F(WindowsFilesTest, BoundedReadsRefuseAHostMadeFolderLink) {
  const char* fixture = std::getenv("TW_PART_FIXTURE");
  if (!fixture || !*fixture) GTEST_SKIP() << "needs the host-made links of TW_PART_FIXTURE (run through ctest)";
  const fs::path base(std::string(fixture).starts_with("/") ? "Z:" + std::string(fixture) : std::string(fixture));
  const auto plain = read_file_part(base / L"session", L"error.log", 64, FileEnd::head);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->bytes, "plain error\n");
  const auto folder_link = read_file_part(base / L"linked", L"error.log", 64, FileEnd::head);
  ASSERT_FALSE(folder_link) << folder_link->bytes;
  EXPECT_EQ(folder_link.error(), "a link, not followed");
}

}  // namespace
}  // namespace tw::platform
