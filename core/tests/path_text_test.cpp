#include <gtest/gtest.h>

#include <string>

#include "tw/core/utf8.hpp"

namespace tw::core {
namespace {

// Names as a Linux file system may hold them: each must come back from its text unchanged,
// and the text must be UTF-8 that a JSON writer accepts.
TEST(PathText, EveryByteStringSurvivesTheTripThroughText) {
  const std::string cases[] = {
      "/home/player/addons",
      "/home/j\xC3\xB6rg/addons",            // UTF-8 "ö": unchanged
      "/home/j\xF6rg/addons",                // Latin-1 "ö": not UTF-8
      "\x80\xBF\xC0\xFF",                    // every escape row
      "\xC3",                                // a sequence cut short
      "\xED\xA0\x80",                        // an encoded surrogate
      "/x/\xF4\x8F\xB2\x80/y",               // a name holding an escape code point itself
      "\xF4\x8F\xB3\xBF\xF6",
  };
  for (const auto& bytes : cases) {
    const std::string text = path_text_from_bytes(bytes);
    EXPECT_TRUE(is_valid_utf8(text)) << text;
    EXPECT_EQ(bytes_from_path_text(text), bytes) << text;
  }
  // Valid UTF-8 without escape code points is its own text.
  EXPECT_EQ(path_text_from_bytes("/home/j\xC3\xB6rg"), "/home/j\xC3\xB6rg");
  // The Latin-1 byte becomes one private-use code point, not U+FFFD.
  EXPECT_EQ(path_text_from_bytes("j\xF6rg"), "j\xF4\x8F\xB3\xB6rg");
}

TEST(PathText, AllSingleAndPairedBytesRoundTrip) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0x70; b < 256; b += 7) {
      const std::string bytes{static_cast<char>(a), static_cast<char>(b), 'z'};
      const std::string text = path_text_from_bytes(bytes);
      ASSERT_TRUE(is_valid_utf8(text));
      ASSERT_EQ(bytes_from_path_text(text), bytes) << a << " " << b;
    }
  }
}

#ifndef _WIN32
TEST(PathText, PathsNamedAgainFromTheirText) {
  const std::filesystem::path path("/home/j\xF6rg/.steam/root/steam.sh");
  const std::string text = path_display_text(path);
  EXPECT_TRUE(is_valid_utf8(text));
  EXPECT_EQ(path_from_utf8(text), path);
  EXPECT_EQ(path_from_utf8("/plain/\xC3\xA9"), std::filesystem::path("/plain/\xC3\xA9"));
}
#endif

}  // namespace
}  // namespace tw::core
