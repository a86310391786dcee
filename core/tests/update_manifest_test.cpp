#include "tw/core/update_manifest.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tw::core::update;

TEST(UpdateVersion, ComparesPartByPartAsNumbers) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"0.1.3", "0.1.2", 1}, {"0.1.10", "0.1.9", 1}, {"1.0", "0.99.99", 1}, {"0.1.2", "0.1.2", 0},
      {"0.1.2.0", "0.1.2", 0}, {"0.1", "0.1.0.1", -1}, {"0.2.0", "0.10.0", -1}, {"010.0", "9.0", 1},
  };
  for (const auto& [a, b, want] : cases) {
    SCOPED_TRACE(std::string(a) + " vs " + b);
    const auto x = parse_version(a);
    const auto y = parse_version(b);
    ASSERT_TRUE(x && y);
    const auto order = *x <=> *y;
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, want);
  }
}

TEST(UpdateVersion, RefusesWhatIsNotNumbersAndDots) {
  for (const char* bad : {"", ".", "1.", ".1", "1..2", "v1.2", "1.2-beta", "1.2 ", " 1.2", "1.2.3.4.5",
                          "1234567890.0", "+1.0", "1,2", "١.٢"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_version(bad));
  }
}

TEST(UpdateRelease, ReadsAFullReply) {
  const auto r = parse_release(R"({"version":"0.1.3","notes":"Fixes","date":"2026-12-01","extra":1,
    "platforms":{"linux-x86_64":{"url":"https://h/t","signature":"s"},"windows-x86_64":{"url":"u","signature":"t"}}})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->version.text, "0.1.3");
  EXPECT_EQ(r->notes, "Fixes");
  EXPECT_EQ(r->date, "2026-12-01");
  ASSERT_EQ(r->platforms.size(), 2u);
  EXPECT_EQ(r->platforms.at("linux-x86_64").url, "https://h/t");

  const auto minimal = parse_release(R"({"version":"1","notes":null,"platforms":{}})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_FALSE(minimal->notes);
  EXPECT_FALSE(minimal->date);
}

TEST(UpdateRelease, RefusesFaultsWithAMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "line 1"},
      {"[]", "expected an object"},
      {R"({"platforms":{}})", "missing field `version`"},
      {R"({"version":"0.1.3"})", "missing field `platforms`"},
      {R"({"version":13,"platforms":{}})", "invalid type"},
      {R"({"version":"latest","platforms":{}})", "not a version number"},
      {R"({"version":"1","version":"2","platforms":{}})", "duplicate field `version`"},
      {R"({"version":"1","notes":5,"platforms":{}})", "invalid type"},
      {R"({"version":"1","platforms":[]})", "invalid type"},
      {R"({"version":"1","platforms":{"linux-x86_64":"https://h/t"}})", "expected an object"},
      {R"({"version":"1","platforms":{"linux-x86_64":{"url":"https://h/t"}}})", "missing field `signature`"},
      {R"({"version":"1","platforms":{"linux-x86_64":{"url":null,"signature":"s"}}})", "invalid type"},
      {R"({"version":"1","platforms":{}} trailing)", "line 1"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const auto r = parse_release(text);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(expected), std::string::npos) << r.error();
  }
}

}  // namespace
