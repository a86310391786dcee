#include "tw/core/unicode_upper.hpp"

#include <gtest/gtest.h>

using tw::core::unicode_upper;

TEST(UnicodeUpper, FullMapping) {
  // Expected values are Python's str.upper() of the same text (Unicode 14).
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"5ab1c2d3e4f50617", "5AB1C2D3E4F50617"},
      {"Stra\xC3\x9F" "e", "STRASSE"},                                  // one code point becomes two
      {"\xC5\x89", "\xCA\xBC" "N"},                                     // n preceded by apostrophe
      {"\xE1\xBE\x80", "\xE1\xBC\x88\xCE\x99"},                         // Greek with ypogegrammeni
      {"\xEF\xAC\x81" "x", "FIX"},                                      // ligature
      {"\xC7\x85", "\xC7\x84"},                                         // title-case digraph
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},
      {"\xC4\x81\xC4\x80\xC4\x83", "\xC4\x80\xC4\x80\xC4\x82"},         // alternating run: only small letters move
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},                         // Deseret, 4 bytes
      {"\xC4\xB1i", "II"},                                              // dotless i
      {"\xCF\x82\xCF\x83", "\xCE\xA3\xCE\xA3"},                         // both sigmas
      {"\xE2\x85\xB0", "\xE2\x85\xA0"},                                 // Roman numeral one
      {"\xE1\xBA\x9E", "\xE1\xBA\x9E"},                                 // capital sharp s stays
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_upper(c.in), c.out) << c.in;
}

TEST(UnicodeUpper, InvalidBytesBecomeReplacementCharacter) {
  EXPECT_EQ(unicode_upper("a\xFF" "b"), "A\xEF\xBF\xBD" "B");
}
