#include "tw/core/hand_over.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tw::core;

namespace {

using Args = std::vector<std::string>;
using namespace std::string_literals;

std::string u32(uint32_t v) {
  return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff), static_cast<char>((v >> 16) & 0xff),
          static_cast<char>(v >> 24)};
}

}  // namespace

TEST(HandOver, WireBytesAreFixed) {
  // Both back ends and older builds of the launcher meet on these bytes.
  EXPECT_EQ(encode_hand_over(Args{"ab", ""}).value(), "TWL1"s + u32(2) + u32(2) + "ab" + u32(0));
  EXPECT_EQ(encode_hand_over(Args{}).value(), "TWL1"s + u32(0));
}

TEST(HandOver, RoundTrips) {
  const std::vector<Args> cases = {
      {},
      {""},
      {"twlauncher", "reforger://join/203.0.113.5:2001"},
      {"a\0b"s, "\xc3\xa9t\xc3\xa9", std::string(70000, 'x')},
      Args(kHandOverMaxArgs, "z"),
  };
  for (const auto& args : cases) {
    const auto bytes = encode_hand_over(args);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(decode_hand_over(*bytes), args);
  }
}

TEST(HandOver, EncodeRefusesWhatPassesTheLimits) {
  EXPECT_FALSE(encode_hand_over(Args(kHandOverMaxArgs + 1, "")));
  // One argument fills the message to the byte: header 8, length 4.
  EXPECT_TRUE(encode_hand_over(Args{std::string(kHandOverMaxMessage - 12, 'x')}));
  EXPECT_FALSE(encode_hand_over(Args{std::string(kHandOverMaxMessage - 11, 'x')}));
}

TEST(HandOver, DecodeRefusesMalformedMessages) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"short header", "TWL1"s + "\x01\0"s},
      {"wrong magic", "TWL2"s + u32(0)},
      {"too many arguments", "TWL1"s + u32(kHandOverMaxArgs + 1)},
      {"missing argument", "TWL1"s + u32(1)},
      {"short argument", "TWL1"s + u32(1) + u32(3) + "ab"},
      {"argument past the size limit", "TWL1"s + u32(1) + u32(kHandOverMaxMessage)},
      {"bytes after the message", "TWL1"s + u32(1) + u32(1) + "a" + "b"},
  };
  for (const auto& [name, bytes] : cases) EXPECT_EQ(decode_hand_over(bytes), std::nullopt) << name;
}

TEST(HandOver, ReadStopsAtTheLimitsBeforeAskingForMore) {
  // A peer that declares a huge argument must not be waited for: the read stops after its length.
  const std::string stream = "TWL1"s + u32(1) + u32(0xffffffff) + std::string(64, 'x');
  size_t pos = 0;
  size_t asked = 0;
  const auto args = read_hand_over([&](void* into, size_t size) {
    asked += size;
    if (pos + size > stream.size()) return false;
    std::memcpy(into, stream.data() + pos, size);
    pos += size;
    return true;
  });
  EXPECT_EQ(args, std::nullopt);
  EXPECT_EQ(asked, 12u);
}
