#include "tw/core/digest.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tw::core {
namespace {

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// FIPS 180-4 examples; both builds' libraries must give the same digests.
TEST(Digest, KnownAnswersWholeAndInPieces) {
  const std::string two_blocks = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
  Sha512 whole;
  ASSERT_TRUE(whole.ready());
  whole.update(bytes_of(two_blocks));
  const std::string expected =
      "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909";
  EXPECT_EQ(to_hex(whole.finish()), expected);

  Sha512 pieces;
  for (size_t at = 0; at < two_blocks.size(); at += 7) pieces.update(bytes_of(std::string_view(two_blocks).substr(at, 7)));
  EXPECT_EQ(to_hex(pieces.finish()), expected);

  Sha512 empty;
  EXPECT_EQ(to_hex(empty.finish()).substr(0, 16), "cf83e1357eefb8bd");
  EXPECT_EQ(to_hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, RandomBytesDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    std::array<unsigned char, 16> b{};
    ASSERT_TRUE(random_bytes(b).has_value());
    seen.insert(to_hex(b));
  }
  EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace tw::core
