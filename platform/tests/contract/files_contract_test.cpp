// Durable writes, disk space and manifest checks of addon files.
#include "contract.hpp"
#include "tw/platform/data_file.hpp"
#include "tw/platform/durable_files.hpp"
#include "tw/platform/file_part.hpp"

namespace tw::platform::contract {
namespace {

using core::FileCheck;

// SHA-512 of "abc".
constexpr const char* kAbc =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
    "2a9ac94fa54ca49f";

core::Manifest manifest(uint64_t size, std::string sha512) {
  core::Manifest m;
  m.size = size;
  m.sha512 = std::move(sha512);
  return m;
}

using FilesContract = ContractTest;

TEST_F(FilesContract, SyncedWritesReplaceTheFileAndFlushesNeedAnExistingPath) {
  const fs::path file = root_ / "config.json.tmp";
  ASSERT_TRUE(platform_->write_file_synced(file, "a longer first text"));
  const auto second = platform_->write_file_synced(file, "short");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(slurp(file), "short") << "the old content is truncated";
  EXPECT_FALSE(platform_->write_file_synced(root_ / "absent" / "x.json", "x"));

  const auto folder = platform_->sync_folder(root_);
  EXPECT_TRUE(folder) << folder.error();
  EXPECT_FALSE(platform_->sync_folder(root_ / "absent"));
  for (const fs::path& path : {file, root_}) {
    const auto whole = platform_->sync_file_system(path);
    EXPECT_TRUE(whole) << path << ": " << whole.error();
    const auto one = sync_path(path);
    EXPECT_TRUE(one) << path << ": " << one.error();
  }
  EXPECT_FALSE(sync_path(root_ / "absent"));
}

TEST_F(FilesContract, DiskSpaceOfAFolderNotYetMadeIsThatOfItsNearestParent) {
  const auto here = platform_->disk_space(root_);
  ASSERT_TRUE(here) << here.error();
  EXPECT_GT(here->total_bytes, 0u);
  EXPECT_LE(here->free_bytes, here->total_bytes);
  const auto later = platform_->disk_space(root_ / "Library" / "not" / "made");
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(later->total_bytes, here->total_bytes);
}

TEST_F(FilesContract, ManifestChecksHashRegularFilesAndCallTheAbsentMissing) {
  const fs::path abc = root_ / u8("abc \xc3\xa9.bin");
  put(abc, "abc");
  const struct {
    fs::path file;
    core::Manifest manifest;
    FileCheck expected;
  } cases[] = {
      {abc, manifest(3, kAbc), FileCheck::ok()},
      {abc, manifest(0, std::string(128, '0')), FileCheck::sha512_mismatch()},
      {abc, manifest(4, kAbc), FileCheck::size_mismatch(4, 3)},
      {root_ / "absent.bin", manifest(0, ""), FileCheck::missing()},
      {root_ / "no_dir" / "absent.bin", manifest(5, kAbc), FileCheck::missing()},
      {abc / "below_a_file", manifest(0, ""), FileCheck::missing()},
  };
  for (const auto& c : cases) {
    const auto got = check_manifest_file(c.file, c.manifest);
    ASSERT_TRUE(got) << c.file << ": " << got.error().message();
    EXPECT_EQ(*got, c.expected) << c.file;
  }
  fs::create_directories(root_ / "folder.bin");
  const auto folder = check_manifest_file(root_ / "folder.bin", manifest(0, ""));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "io: not a regular file");
}

// A bounded read takes only its end of the file, whatever the file's size, and reports the size.
TEST_F(FilesContract, BoundedReadsKeepTheirEndAndTellTheSize) {
  const fs::path dir = root_ / u8("logs_\xc3\xa9");
  put(dir / "console.log", "0123456789");
  const struct {
    uint64_t max;
    FileEnd end;
    std::string bytes;
  } cases[] = {{4, FileEnd::head, "0123"}, {4, FileEnd::tail, "6789"}, {10, FileEnd::tail, "0123456789"},
               {64, FileEnd::head, "0123456789"}, {0, FileEnd::tail, ""}};
  for (const auto& c : cases) {
    const auto got = read_file_part(dir, "console.log", c.max, c.end);
    ASSERT_TRUE(got) << c.max << ": " << got.error();
    EXPECT_EQ(got->bytes, c.bytes) << c.max;
    EXPECT_EQ(got->size, 10u);
    EXPECT_EQ(got->cut(), c.bytes.size() < 10) << c.max;
  }
  const auto by_path = read_file_part(dir / "console.log", 3, FileEnd::tail);
  ASSERT_TRUE(by_path) << by_path.error();
  EXPECT_EQ(by_path->bytes, "789");
  // A sparse file of a gibibyte costs only what is asked for.
  put(dir / "error.log", "");
  fs::resize_file(dir / "error.log", uint64_t{1} << 30);
  const auto sparse = read_file_part(dir, "error.log", 16, FileEnd::head);
  ASSERT_TRUE(sparse) << sparse.error();
  EXPECT_EQ(sparse->bytes, std::string(16, '\0'));
  EXPECT_EQ(sparse->size, uint64_t{1} << 30);
}

TEST_F(FilesContract, BoundedReadsRefuseWhatIsNotAPlainFileInsideTheFolder) {
  fs::create_directories(root_ / "session" / "sub");
  put(root_ / "session" / "crash.log", "x");
  for (const fs::path& name : {fs::path("sub"), fs::path("..") , fs::path("sub/../crash.log"), fs::path("absent.log")}) {
    EXPECT_FALSE(read_file_part(root_ / "session", name, 8, FileEnd::head)) << name;
  }
  EXPECT_EQ(read_file_part(root_ / "session", "sub", 8, FileEnd::head).error(), "not a regular file");
  EXPECT_EQ(read_file_part(root_ / "session", "..", 8, FileEnd::head).error(), "not a single name");
  EXPECT_FALSE(read_file_part(root_ / "absent", "crash.log", 8, FileEnd::head));

  // Links, to a file or as the folder itself, are refused; a followed folder link is read through.
  put(root_ / "secret.txt", "secret");
  std::error_code ec;
  fs::create_symlink(root_ / "secret.txt", root_ / "session" / "console.log", ec);
  if (!ec) fs::create_directory_symlink(root_ / "session", root_ / "linked", ec);
  if (ec && running_under_wine()) GTEST_SKIP() << "this Wine makes no symbolic links (" << ec.message() << ")";
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(read_file_part(root_ / "session", "console.log", 64, FileEnd::head).error(), "a link, not followed");
  EXPECT_EQ(read_file_part(root_ / "session" / "console.log", 64, FileEnd::tail).error(), "a link, not followed");
  EXPECT_EQ(read_file_part(root_ / "linked", "crash.log", 64, FileEnd::head).error(), "a link, not followed");
  const auto followed = read_file_part(root_ / "linked", "crash.log", 64, FileEnd::head, FolderLinks::followed);
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(followed->bytes, "x");
}

}  // namespace
}  // namespace tw::platform::contract
