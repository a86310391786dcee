// Durable writes, the self-updater's checks and manifest checks of addon files.
#include <gtest/gtest.h>

#include "temp_dir.hpp"
#include "tw/platform/data_file.hpp"
#include "tw/platform/file_replace.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

using core::FileCheck;
using testing::TempDirTest;
namespace fs = std::filesystem;

constexpr const char* kAbc =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
    "2a9ac94fa54ca49f";

core::Manifest manifest(uint64_t size, std::string sha512) {
  core::Manifest m;
  m.size = size;
  m.sha512 = std::move(sha512);
  return m;
}

class WindowsFilesTest : public TempDirTest {};

TEST_F(WindowsFilesTest, SyncedWritesAndFlushes) {
  const auto platform = make_native_platform();
  const fs::path file = root_ / L"config.json.tmp";
  ASSERT_TRUE(platform->write_file_synced(file, "a longer first text"));
  const auto second = platform->write_file_synced(file, "short");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(slurp(file), "short") << "the old content is truncated";
  EXPECT_FALSE(platform->write_file_synced(root_ / L"absent" / L"x.json", "x"));

  const auto folder = platform->sync_folder(root_);
  EXPECT_TRUE(folder) << folder.error();
  EXPECT_FALSE(platform->sync_folder(root_ / L"absent"));
  const auto whole = platform->sync_file_system(file);
  EXPECT_TRUE(whole) << whole.error();
  EXPECT_TRUE(platform->sync_file_system(root_));
  EXPECT_TRUE(flush_to_disk(file));
  EXPECT_FALSE(flush_to_disk(root_ / L"absent"));
}

TEST_F(WindowsFilesTest, DiskSpaceOfAFolderNotYetMadeIsThatOfItsNearestParent) {
  const auto platform = make_native_platform();
  const auto here = platform->disk_space(root_);
  ASSERT_TRUE(here) << here.error();
  EXPECT_GT(here->total_bytes, 0u);
  EXPECT_LE(here->free_bytes, here->total_bytes);
  const auto later = platform->disk_space(root_ / L"Library" / L"not" / L"made");
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(later->total_bytes, here->total_bytes);
}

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

TEST_F(WindowsFilesTest, ManifestChecksReadOnlyRegularFiles) {
  put(root_ / L"abc \u00e9.bin", "abc");
  fs::create_directories(root_ / L"folder.bin");
  const struct {
    fs::path file;
    core::Manifest manifest;
    FileCheck expected;
  } cases[] = {
      {root_ / L"abc \u00e9.bin", manifest(3, kAbc), FileCheck::ok()},
      {root_ / L"abc \u00e9.bin", manifest(0, std::string(128, '0')), FileCheck::sha512_mismatch()},
      {root_ / L"abc \u00e9.bin", manifest(4, kAbc), FileCheck::size_mismatch(4, 3)},
      {root_ / L"absent.bin", manifest(0, ""), FileCheck::missing()},
      {root_ / L"no_dir" / L"absent.bin", manifest(5, kAbc), FileCheck::missing()},
  };
  for (const auto& c : cases) {
    const auto got = check_manifest_file(c.file, c.manifest);
    ASSERT_TRUE(got) << c.file << ": " << got.error().message();
    EXPECT_EQ(*got, c.expected) << c.file;
  }
  // A folder, and a device name, which opens the device in any folder.
  for (const fs::path& odd : {root_ / L"folder.bin", root_ / L"NUL"}) {
    const auto got = check_manifest_file(odd, manifest(0, ""));
    ASSERT_FALSE(got) << odd;
    EXPECT_NE(got.error().message().find("not a regular file"), std::string::npos) << got.error().message();
  }
}

}  // namespace
}  // namespace tw::platform
