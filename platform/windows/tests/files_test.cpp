// The self-updater's checks, and what is Windows' own about manifest checks of addon files.
#include <gtest/gtest.h>

#include "tw/platform/data_file.hpp"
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

}  // namespace
}  // namespace tw::platform
