#include "tw/platform/data_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "env_guard.hpp"

namespace tw::platform {
namespace {

using core::FileCheck;
using testing::TempHomeTest;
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

class DataFileTest : public TempHomeTest {};

TEST_F(DataFileTest, ARegularFileIsHashedAndAnAbsentOneIsMissing) {
  put(root_ / "abc.bin", "abc");
  const struct {
    fs::path file;
    core::Manifest manifest;
    FileCheck expected;
  } cases[] = {
      {root_ / "abc.bin", manifest(3, kAbc), FileCheck::ok()},
      {root_ / "abc.bin", manifest(0, std::string(128, '0')), FileCheck::sha512_mismatch()},
      {root_ / "abc.bin", manifest(4, kAbc), FileCheck::size_mismatch(4, 3)},
      {root_ / "absent.bin", manifest(0, ""), FileCheck::missing()},
      {root_ / "no_dir" / "absent.bin", manifest(5, kAbc), FileCheck::missing()},
      {root_ / "abc.bin" / "below_a_file", manifest(0, ""), FileCheck::missing()},
  };
  for (const auto& c : cases) {
    const auto got = check_manifest_file(c.file, c.manifest);
    ASSERT_TRUE(got) << c.file << ": " << got.error().message();
    EXPECT_EQ(*got, c.expected) << c.file;
  }
}

// A sparse file of a terabyte would take the better part of an hour to hash: a size that does
// not match answers at once, from the length the open file reports.
TEST_F(DataFileTest, SizeIsComparedBeforeHashing) {
  const auto huge = root_ / "huge.pak";
  put(huge, "");
  fs::resize_file(huge, uint64_t{1} << 40);
  const auto got = check_manifest_file(huge, manifest(3, kAbc));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, FileCheck::size_mismatch(3, uint64_t{1} << 40));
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
    const auto got = check_manifest_file(file, manifest(3, kAbc));
    ASSERT_FALSE(got) << file;
    EXPECT_EQ(got.error().message(), message) << file;
  }
}

}  // namespace
}  // namespace tw::platform
