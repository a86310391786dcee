#include "tw/core/strict_json.hpp"

#include <gtest/gtest.h>

using tw::core::json::ObjectReader;
using tw::core::json::parse_strict;
using tw::core::json::Positions;

TEST(StrictJson, ParsesValuesAndKeepsKeyOrder) {
  auto v = parse_strict(R"( {"b":1,"a":[true,null,"x\u00e9\ud83d\ude00"],"n":-2.5e1} )");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->dump(), R"({"b":1,"a":[true,null,"xé😀"],"n":-25.0})");
}

TEST(StrictJson, ErrorsNameWhatAndWhere) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"{\"a\":1,\"a\":2}", "duplicate field `a` at line 1 column 8"},
      {"{\"a\":1}\n x", "trailing characters at line 2 column 2"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"\"abc", "EOF while parsing a string at line 1 column 5"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 2"},
      {"01", "trailing characters at line 1 column 2"},
      {"1e999", "number out of range at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto v = parse_strict(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error(), c.error) << c.text;
  }
}

TEST(StrictJson, DeepNestingIsRefusedNotOverflowed) {
  std::string deep(100000, '[');
  auto v = parse_strict(deep);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), "recursion limit exceeded at line 1 column 129");
}

TEST(StrictJson, ObjectReaderTypesAndPositions) {
  Positions pos;
  auto v = parse_strict("{\n  \"s\": 5,\n  \"u\": -1,\n  \"n\": null\n}", &pos);
  ASSERT_TRUE(v);
  ObjectReader r(*v, "", &pos);
  EXPECT_EQ(r.string("s").error(), "invalid type: an integer, expected a string for `s` at line 2 column 8");
  EXPECT_EQ(r.u64("u").error(), "invalid type: a negative integer, expected a non-negative integer for `u` at line 3 column 8");
  EXPECT_FALSE(r.string("n"));
  EXPECT_EQ(r.nullable_string("n").value(), std::nullopt);
  EXPECT_EQ(r.string("absent").value(), std::nullopt);
  EXPECT_EQ(r.missing("name"), "missing field `name` at line 1 column 1");
}

TEST(StrictJson, StringValueTurnsAbsenceIntoEmptyOrTheMissingError) {
  Positions pos;
  auto v = parse_strict("{\"s\": \"x\", \"i\": 1, \"n\": null}", &pos);
  ASSERT_TRUE(v);
  ObjectReader r(*v, "", &pos);
  EXPECT_EQ(r.string_value("s", true).value(), "x");
  EXPECT_EQ(r.string_value("absent", false).value(), "");
  EXPECT_EQ(r.string_value("absent", true).error(), "missing field `absent` at line 1 column 1");
  EXPECT_EQ(r.string_value("i", false).error(), "invalid type: an integer, expected a string for `i` at line 1 column 17");
  EXPECT_FALSE(r.string_value("n", false)) << "null is not a string";
}
