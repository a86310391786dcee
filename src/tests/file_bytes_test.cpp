#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/io/file_bytes.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;

// What is not a regular file is never opened: a FIFO would block the reader until some writer
// came. A missing file keeps the system's message.
TEST(FileBytes, ReadsRegularFilesOnly) {
  tw::test::TempDir home;
  const fs::path fifo = home.path() / "profiles.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(home.path() / "folder");
  const fs::path file = home.path() / "plain.json";
  ASSERT_TRUE(write_file_bytes(file, "{}"));

  EXPECT_EQ(read_file_bytes(fifo).error(), "not a regular file");
  EXPECT_EQ(read_file_bytes(home.path() / "folder").error(), "not a regular file");
  EXPECT_EQ(read_file_bytes(home.path() / "absent.json").error(), "No such file or directory");
  EXPECT_EQ(read_file_bytes(file).value(), "{}");
}

}  // namespace
}  // namespace tw::app
