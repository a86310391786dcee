#include "tw/core/manifest.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using namespace tw::core;

namespace {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tw_manifest_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

fs::path write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

Manifest manifest(uint64_t size, std::string sha512) {
  Manifest m;
  m.size = size;
  m.sha512 = std::move(sha512);
  return m;
}

// Reference digests from sha512sum.
constexpr const char* kAbc =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
    "2a9ac94fa54ca49f";
constexpr const char* kEmpty =
    "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81"
    "a538327af927da3e";
// 3,000,000 bytes of 'a': spans three 1 MiB reads, the last one short.
constexpr const char* kThreeMillionA =
    "f14588966ba95f6af16b443f5681f5f568f8c4319a3f9dd63031e82662b9cda25e6b118f9827a4a686bd30a5d44c6a3aa28b5aaed7a006bf"
    "4aad9430db8a337c";

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

TEST(Manifest, ParsesARealFile) {
  std::ifstream in(std::string(TW_CORE_TESTDATA) + "/addons/data.pak_manifest.json", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& text : {bytes, "\xEF\xBB\xBF" + bytes + "\r\n\t "}) {
    const auto m = parse_manifest(text);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->version, 1u);
    EXPECT_EQ(m->size, 196608u);
    EXPECT_EQ(m->sha512.size(), 128u);
    EXPECT_EQ(m->sha512.substr(0, 8), "9C4BCE50");
    EXPECT_FALSE(m->remainder);
    ASSERT_EQ(m->fragments.size(), 2u);
    EXPECT_EQ(m->fragments[0].size, 65536u);
    EXPECT_EQ(m->fragments[0].offsets, (std::vector<uint64_t>{0, 131072}));
  }
}

TEST(Manifest, MissingKeysTakeDefaults) {
  const auto empty = parse_manifest("{\"unknown\":[null]}");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->version, 0u);
  EXPECT_EQ(empty->size, 0u);
  EXPECT_EQ(empty->sha512, "");
  EXPECT_FALSE(empty->remainder);
  EXPECT_TRUE(empty->fragments.empty());

  const auto remainder = parse_manifest(R"({"remainder":{"size":9,"offsets":[4294967296]},"fragments":[{}]})");
  ASSERT_TRUE(remainder) << remainder.error();
  ASSERT_TRUE(remainder->remainder);
  EXPECT_EQ(remainder->remainder->size, 9u);
  EXPECT_EQ(remainder->remainder->offsets, std::vector<uint64_t>{4294967296u});
  EXPECT_EQ(remainder->fragments.size(), 1u);
}

TEST(Manifest, WrongShapeIsMalformed) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"version":4294967296})", "invalid type: an integer, expected a 32-bit non-negative integer for `version` at line 1 column 12"},
      {R"({"size":"12"})", "invalid type: a string, expected a non-negative integer for `size` at line 1 column 9"},
      {R"({"sha512":null})", "invalid type: null, expected a string for `sha512` at line 1 column 11"},
      {R"({"remainder":[]})", "invalid type: an array, expected an object or null for `remainder` at line 1 column 14"},
      {R"({"fragments":{}})", "invalid type: an object, expected an array for `fragments` at line 1 column 14"},
      {R"({"fragments":[{}, 3]})", "invalid type: an integer, expected an object at line 1 column 19"},
      {R"({"fragments":[{"offsets":[0,-1]}]})", "invalid type: a negative integer, expected a non-negative integer at line 1 column 29"},
      {R"({"remainder":{"sha512":1}})", "invalid type: an integer, expected a string for `sha512` at line 1 column 24"},
      {R"({"size":1,"size":1})", "duplicate field `size` at line 1 column 11"},
      {"{\"size\":1}\n{}", "trailing characters at line 2 column 1"},
      {"\"text\"", "invalid type: a string, expected an object at line 1 column 1"},
  };
  for (const auto& c : cases) {
    const auto m = parse_manifest(c.text);
    ASSERT_FALSE(m) << c.text;
    EXPECT_EQ(m.error(), c.error) << c.text;
  }
}

TEST(ManifestCheck, SizeAndDigestOutcomes) {
  TempDir tmp;
  const fs::path abc = write_file(tmp.path() / "abc.bin", "abc");
  const fs::path empty = write_file(tmp.path() / "empty.bin", "");
  const fs::path big = write_file(tmp.path() / "big.bin", std::string(3000000, 'a'));
  struct Case {
    fs::path file;
    Manifest manifest;
    FileCheck expected;
  } cases[] = {
      {abc, manifest(0, ""), FileCheck::ok()},
      {empty, manifest(0, ""), FileCheck::ok()},
      {abc, manifest(3, kAbc), FileCheck::ok()},
      {abc, manifest(0, upper(kAbc)), FileCheck::ok()},
      {empty, manifest(0, kEmpty), FileCheck::ok()},
      {big, manifest(3000000, kThreeMillionA), FileCheck::ok()},
      {abc, manifest(0, kEmpty), FileCheck::sha512_mismatch()},
      {big, manifest(0, upper(kAbc)), FileCheck::sha512_mismatch()},
      {abc, manifest(0, std::string(kAbc).substr(0, 127)), FileCheck::sha512_mismatch()},
      {abc, manifest(0, std::string(kAbc) + "0"), FileCheck::sha512_mismatch()},
      {abc, manifest(4, kAbc), FileCheck::size_mismatch(4, 3)},
      {empty, manifest(1, ""), FileCheck::size_mismatch(1, 0)},
      {tmp.path() / "absent.bin", manifest(0, ""), FileCheck::missing()},
      {tmp.path() / "no_dir" / "absent.bin", manifest(5, kAbc), FileCheck::missing()},
      {abc / "below_a_file", manifest(0, ""), FileCheck::missing()},
  };
  for (const auto& c : cases) {
    const auto got = check_manifest_file(c.file, c.manifest);
    ASSERT_TRUE(got) << c.file << ": " << got.error().message();
    EXPECT_EQ(*got, c.expected) << c.file << " size " << c.manifest.size << " sha " << c.manifest.sha512;
  }
}

// A sparse file of a terabyte would take the better part of an hour to hash: a size that does
// not match must answer at once, before any byte is read.
TEST(ManifestCheck, SizeIsComparedBeforeHashing) {
  TempDir tmp;
  const auto huge = tmp.path() / "huge.pak";
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, uint64_t{1} << 40);
  const auto got = check_manifest_file(huge, manifest(3, kAbc));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, FileCheck::size_mismatch(3, uint64_t{1} << 40));
}

// A FIFO would block a reader until some writer came; a link may lead out of the addon; a
// directory cannot be read. Each fails at once, whatever the manifest's size.
TEST(ManifestCheck, AFifoOrALinkFailsAtOnce) {
  TempDir tmp;
  const auto fifo = tmp.path() / "data.pak";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto outside = tmp.path() / "outside.bin";
  std::ofstream(outside) << "abc";
  const auto link = tmp.path() / "link.pak";
  std::filesystem::create_symlink(outside, link);

  const std::pair<std::filesystem::path, std::string> cases[] = {
      {fifo, "io: not a regular file"},
      {link, "io: a link, not followed"},
      {tmp.path(), "io: not a regular file"},
  };
  for (const auto& [file, message] : cases) {
    const auto got = check_manifest_file(file, manifest(3, kAbc));
    ASSERT_FALSE(got) << file;
    EXPECT_EQ(got.error().message(), message);
  }
}

TEST(ManifestCheck, OpenFailuresOtherThanNotFoundAreIo) {
  TempDir tmp;
  const fs::path too_long = tmp.path() / std::string(300, 'n');
  const auto got = check_manifest_file(too_long, manifest(0, ""));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "io: File name too long");
}
