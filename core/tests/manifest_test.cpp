#include "tw/core/manifest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

using namespace tw::core;

namespace {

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

// The bytes of a file served in reads of at most `chunk` bytes, as a real file may answer; a
// source may also fail after some bytes, as a disk can.
class MemorySource final : public DataSource {
 public:
  MemorySource(std::string bytes, size_t chunk = 1 << 20, std::optional<size_t> fail_after = std::nullopt)
      : bytes_(std::move(bytes)), chunk_(chunk), fail_after_(fail_after) {}
  uint64_t size() const override { return bytes_.size(); }
  std::expected<size_t, AddonError> read(std::span<unsigned char> into) override {
    if (fail_after_ && at_ >= *fail_after_) return std::unexpected(AddonError::io("Input/output error"));
    const size_t n = std::min({into.size(), chunk_, bytes_.size() - at_});
    std::memcpy(into.data(), bytes_.data() + at_, n);
    at_ += n;
    reads_ += n > 0;
    return n;
  }
  size_t reads() const { return reads_; }

 private:
  std::string bytes_;
  size_t chunk_;
  std::optional<size_t> fail_after_;
  size_t at_ = 0;
  size_t reads_ = 0;
};

TEST(ManifestCheck, SizeAndDigestOutcomes) {
  const std::string abc = "abc", big(3000000, 'a');
  struct Case {
    std::string bytes;
    size_t chunk;
    Manifest manifest;
    FileCheck expected;
  } cases[] = {
      {abc, 1 << 20, manifest(0, ""), FileCheck::ok()},
      {"", 1 << 20, manifest(0, ""), FileCheck::ok()},
      {abc, 1 << 20, manifest(3, kAbc), FileCheck::ok()},
      {abc, 1, manifest(3, kAbc), FileCheck::ok()},
      {abc, 1 << 20, manifest(0, upper(kAbc)), FileCheck::ok()},
      {"", 1 << 20, manifest(0, kEmpty), FileCheck::ok()},
      {big, 1 << 20, manifest(3000000, kThreeMillionA), FileCheck::ok()},
      {big, 4093, manifest(3000000, kThreeMillionA), FileCheck::ok()},
      {abc, 1 << 20, manifest(0, kEmpty), FileCheck::sha512_mismatch()},
      {big, 1 << 20, manifest(0, upper(kAbc)), FileCheck::sha512_mismatch()},
      {abc, 1 << 20, manifest(0, std::string(kAbc).substr(0, 127)), FileCheck::sha512_mismatch()},
      {abc, 1 << 20, manifest(0, std::string(kAbc) + "0"), FileCheck::sha512_mismatch()},
      {abc, 1 << 20, manifest(4, kAbc), FileCheck::size_mismatch(4, 3)},
      {"", 1 << 20, manifest(1, ""), FileCheck::size_mismatch(1, 0)},
  };
  for (const auto& c : cases) {
    MemorySource file(c.bytes, c.chunk);
    const auto got = check_manifest_data(file, c.manifest);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.expected) << c.bytes.size() << " bytes in reads of " << c.chunk << ", size " << c.manifest.size
                                << " sha " << c.manifest.sha512;
  }
}

// A file of the wrong size is never read (hashing a huge one would take the better part of an
// hour); one without a digest is not read either; a read failure is reported, not a mismatch.
TEST(ManifestCheck, ReadsOnlyWhatTheAnswerNeeds) {
  MemorySource wrong_size(std::string(5000, 'x'));
  EXPECT_EQ(check_manifest_data(wrong_size, manifest(3, kAbc)), FileCheck::size_mismatch(3, 5000));
  EXPECT_EQ(wrong_size.reads(), 0u);

  MemorySource no_digest("abc");
  EXPECT_EQ(check_manifest_data(no_digest, manifest(3, "")), FileCheck::ok());
  EXPECT_EQ(no_digest.reads(), 0u);

  MemorySource failing(std::string(3000000, 'a'), 1 << 20, 1 << 20);
  const auto got = check_manifest_data(failing, manifest(3000000, kThreeMillionA));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "io: Input/output error");
}
