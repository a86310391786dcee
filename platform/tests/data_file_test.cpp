#include "tw/platform/data_file.hpp"
#include "tw/platform/file_part.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "temp_home.hpp"

namespace tw::platform {
namespace {

using testing::TempHomeTest;
namespace fs = std::filesystem;

class DataFileTest : public TempHomeTest {};

// A sparse file of a terabyte would take the better part of an hour to hash: a size that does
// not match answers at once, from the length the open file reports. (Wine's file system layer
// refuses a file this large, so this stays with the Linux back end.)
TEST_F(DataFileTest, SizeIsComparedBeforeHashing) {
  const auto huge = root_ / "huge.pak";
  put(huge, "");
  fs::resize_file(huge, uint64_t{1} << 40);
  core::Manifest three_bytes;
  three_bytes.size = 3;
  const auto got = check_manifest_file(huge, three_bytes);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, core::FileCheck::size_mismatch(3, uint64_t{1} << 40));
}

// A FIFO would block a reader until some writer came; a link may lead out of the addon; a
// directory cannot be read; other open failures carry the system's message.
TEST_F(DataFileTest, WhatCannotBeReadSafelyFailsAtOnce) {
  const auto fifo = root_ / "data.pak";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  put(root_ / "outside.bin", "abc");
  fs::create_symlink(root_ / "outside.bin", root_ / "link.pak");

  const std::pair<fs::path, std::string> cases[] = {
      {fifo, "io: not a regular file"},
      {root_ / "link.pak", "io: a link, not followed"},
      {root_, "io: not a regular file"},
      {root_ / std::string(300, 'n'), "io: File name too long"},
  };
  for (const auto& [file, message] : cases) {
    const auto got = check_manifest_file(file, core::Manifest{});
    ASSERT_FALSE(got) << file;
    EXPECT_EQ(got.error().message(), message) << file;
  }
}

// A FIFO in place of a file Steam or the game writes would hold a blocking reader until a
// writer came; a bounded read refuses it at once.
TEST_F(DataFileTest, BoundedReadsRefuseAFifoWithoutWaiting) {
  ASSERT_EQ(::mkfifo((root_ / "loginusers.vdf").c_str(), 0600), 0);
  for (const FileEnd end : {FileEnd::head, FileEnd::tail}) {
    const auto got = read_file_part(root_ / "loginusers.vdf", 1024, end);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "not a regular file");
  }
}

}  // namespace
}  // namespace tw::platform
