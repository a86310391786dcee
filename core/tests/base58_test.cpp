#include "tw/core/base58.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using tw::core::base58_decode;
using tw::core::base58_encode;

namespace {

constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Schoolbook conversion one byte / one digit at a time: slow but plainly right, to check the
// limb arithmetic against.
std::string reference_encode(std::string_view bytes) {
  size_t zeros = 0;
  while (zeros < bytes.size() && bytes[zeros] == '\0') ++zeros;
  std::vector<int> digits;  // least significant first
  for (size_t i = zeros; i < bytes.size(); ++i) {
    int carry = static_cast<unsigned char>(bytes[i]);
    for (auto& d : digits) {
      carry += d * 256;
      d = carry % 58;
      carry /= 58;
    }
    while (carry) {
      digits.push_back(carry % 58);
      carry /= 58;
    }
  }
  std::string out(zeros, '1');
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) out.push_back(kAlphabet[*it]);
  return out;
}

std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace

TEST(Base58, KnownVectorsBothWays) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {bytes_of({0}), "1"},
      {bytes_of({0, 0, 1}), "112"},
      {bytes_of({0, 0, 0}), "111"},
      {bytes_of({57}), "z"},
      {bytes_of({58}), "21"},
      {"Hello World!", "2NEpo7TZRRrLZSi2U"},
      // Bytes 0x00..0x1F and 32 bytes of 0xFF; texts computed independently with Python's
      // int.from_bytes and divmod by 58.
      {[] {
         std::string s;
         for (int i = 0; i < 32; ++i) s.push_back(static_cast<char>(i));
         return s;
       }(),
       "1thX6LZfHDZZKUs92febYZhYRcXddmzfzF2NvTkPNE"},
      {std::string(32, '\xFF'), "JEKNVnkbo3jma5nREBBJCDoXFVeKkD56V3xKrvRmWxFG"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base58_encode(c.bytes), c.text);
    const auto decoded = base58_decode(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(*decoded, c.bytes) << c.text;
  }
}

TEST(Base58, MatchesSchoolbookConversionOnRandomBytes) {
  std::mt19937 rng(58);
  for (int round = 0; round < 400; ++round) {
    const size_t zeros = rng() % 4;
    const size_t length = rng() % 90;
    std::string bytes(zeros, '\0');
    for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(rng() % 256));
    const std::string text = base58_encode(bytes);
    ASSERT_EQ(text, reference_encode(bytes)) << "round " << round;
    const auto back = base58_decode(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(*back, bytes) << "round " << round;
  }
}

TEST(Base58, RefusesAnyCharacterOutsideTheAlphabet) {
  for (const std::string& bad : std::initializer_list<std::string>{"0", "O", "I", "l", " ", "\t", "+", "/", "=", std::string(1, '\0'), "\xC3\xA9",
                                "\xE3\x80\x80"}) {
    EXPECT_FALSE(base58_decode(bad)) << bad;
    EXPECT_FALSE(base58_decode("2NEpo7" + bad + "TZRRrLZSi2U")) << bad;
    EXPECT_FALSE(base58_decode("2NEpo7TZRRrLZSi2U" + bad)) << bad;
  }
}
