#include "tw/core/unicode_space.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw/core/utf8.hpp"

using namespace tw::core;

namespace {

std::vector<std::string> split(std::string_view text) {
  const auto pieces = split_unicode_space(text);
  return {pieces.begin(), pieces.end()};
}

}  // namespace

TEST(UnicodeSpace, CodePointSetIsWhiteSpaceProperty) {
  struct Case {
    char32_t cp;
    bool space;
  } cases[] = {
      {0x08, false},   {0x09, true},    {0x0D, true},    {0x0E, false},   {0x1C, false},  // file separator is not
      {0x20, true},    {0x21, false},   {0x84, false},   {0x85, true},    {0x86, false},
      {0x9F, false},   {0xA0, true},    {0xA1, false},   {0x167F, false}, {0x1680, true},
      {0x180E, false},  // Mongolian vowel separator: no longer white space
      {0x1FFF, false}, {0x2000, true},  {0x200A, true},  {0x200B, false},  // zero-width space
      {0x2027, false}, {0x2028, true},  {0x2029, true},  {0x202A, false}, {0x202E, false},
      {0x202F, true},  {0x2030, false}, {0x205E, false}, {0x205F, true},  {0x2060, false},
      {0x2FFF, false}, {0x3000, true},  {0x3001, false}, {0xFEFF, false}, {0x10FFFF, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_unicode_space(c.cp), c.space) << std::hex << static_cast<uint32_t>(c.cp);

  // The byte-level readers agree with the code point set on every character's encoding.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string one;
    append_utf8(one, cp);
    const std::string framed = "a" + one + "b" + one;
    if (is_unicode_space(cp)) {
      ASSERT_EQ(trim_unicode_space(one), "") << std::hex << static_cast<uint32_t>(cp);
      ASSERT_EQ(split(framed), (std::vector<std::string>{"a", "b"})) << std::hex << static_cast<uint32_t>(cp);
    } else {
      ASSERT_EQ(trim_unicode_space(one), one) << std::hex << static_cast<uint32_t>(cp);
      ASSERT_EQ(split(framed), std::vector<std::string>{framed}) << std::hex << static_cast<uint32_t>(cp);
    }
  }
}

TEST(UnicodeSpace, TrimAndSplit) {
  using Pieces = std::vector<std::string>;
  struct Case {
    std::string in;
    std::string trimmed;
    Pieces pieces;
  } cases[] = {
      {"", "", {}},
      {" \t\n\v\f\r", "", {}},
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80", "", {}},
      {"a", "a", {"a"}},
      {"\xE3\x80\x80\xC2\xA0" "a b\xE2\x80\xA8\xC2\x85", "a b", {"a", "b"}},  // multi-byte spaces at both ends
      {"a \t\xE3\x80\x80\r\n b", "a \t\xE3\x80\x80\r\n b", {"a", "b"}},        // a mixed run is one gap
      {"a\r\n", "a", {"a"}},
      {"\xE2\x80\x8B" "a\xEF\xBB\xBF", "\xE2\x80\x8B" "a\xEF\xBB\xBF", {"\xE2\x80\x8B" "a\xEF\xBB\xBF"}},  // zero-width
      // Characters whose encodings end like a space's do not lose their last bytes.
      {"\xC3\xA0", "\xC3\xA0", {"\xC3\xA0"}},                  // U+00E0 ends in A0 as U+00A0 does
      {"\xE2\x80\xA0 ", "\xE2\x80\xA0", {"\xE2\x80\xA0"}},     // U+2020 shares E2 80 with U+2000..
      {"\xF0\x9F\x98\x80\xE3\x80\x80", "\xF0\x9F\x98\x80", {"\xF0\x9F\x98\x80"}},
      // Bytes that are not valid UTF-8 are content, however close to a space they come.
      {"\xFF ", "\xFF", {"\xFF"}},
      {" \x80", "\x80", {"\x80"}},
      {"\xC0\xA0x", "\xC0\xA0x", {"\xC0\xA0x"}},              // overlong U+0020
      {"\xE0\x80\xA0", "\xE0\x80\xA0", {"\xE0\x80\xA0"}},      // overlong U+0020 in three bytes
      {"x\xE2\x80", "x\xE2\x80", {"x\xE2\x80"}},              // cut U+2000 at the end
      {"\x80\x80 a", "\x80\x80 a", {"\x80\x80", "a"}},        // stray continuation bytes first
      {"a\xE2 b", "a\xE2 b", {"a\xE2", "b"}},                 // lone lead byte before a space
      {"a\xE3\xC2\xA0", "a\xE3", {"a\xE3"}},                  // a whole no-break space after a broken lead
      {"\x80\xE3\x80\x80", "\x80", {"\x80"}},
      {"\xED\xA0\x80 \xED\xBF\xBF", "\xED\xA0\x80 \xED\xBF\xBF", {"\xED\xA0\x80", "\xED\xBF\xBF"}},  // surrogates
  };
  for (const auto& c : cases) {
    const std::string_view trimmed = trim_unicode_space(c.in);
    EXPECT_EQ(trimmed, c.trimmed) << c.in;
    if (!trimmed.empty()) {
      EXPECT_EQ(trimmed.data(), c.in.data() + c.in.find(c.trimmed)) << "a view into the input";
    }
    EXPECT_EQ(split(c.in), c.pieces) << c.in;
  }
}
