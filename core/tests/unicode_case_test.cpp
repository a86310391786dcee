#include "tw/core/unicode_case.hpp"

#include <gtest/gtest.h>

using tw::core::unicode_lower;

TEST(UnicodeLower, FullMappingWithFinalSigma) {
  // Expected values are Python's str.lower() of the same text (Unicode 14).
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Alpha", "alpha"},
      {"\xC3\x84\xC3\x96\xC3\x9C Stra\xC3\x9F" "e", "\xC3\xA4\xC3\xB6\xC3\xBC stra\xC3\x9F" "e"},
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                       // one code point becomes two
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // final sigma
      {"\xCE\xA3", "\xCF\x83"},                                       // alone: not after a cased letter
      {"A\xCE\xA3'B", "a\xCF\x83'b"},                                 // apostrophe is skipped, B is cased
      {"A\xCE\xA3'", "a\xCF\x82'"},
      {"\xCE\x91\xCE\xA3\xCC\x81", "\xCE\xB1\xCF\x82\xCC\x81"},       // combining accent is skipped
      {"\xC7\x85", "\xC7\x86"},                                       // title-case digraph
      {"\xE2\x85\xAB", "\xE2\x85\xBB"},                               // Roman numeral twelve
      {"\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBD\x81\xEF\xBD\x82"},       // full-width letters
      {"\xF0\x90\x90\x80\xF0\x90\x90\x81", "\xF0\x90\x90\xA8\xF0\x90\x90\xA9"},  // Deseret, 4 bytes
      {"\xE2\x84\xA6 \xE2\x84\xAA \xE2\x84\xAB", "\xCF\x89 k \xC3\xA5"},  // Ohm, Kelvin, Angstrom signs
      {"\xC4\x80\xC4\x81\xC4\x82", "\xC4\x81\xC4\x81\xC4\x83"},       // alternating run: only capitals move
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.in;
}

TEST(UnicodeLower, InvalidBytesBecomeReplacementCharacter) {
  EXPECT_EQ(unicode_lower("A\xFF" "B"), "a\xEF\xBF\xBD" "b");
}
