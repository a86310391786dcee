#include "tw/core/vdf.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

using tw::core::parse_vdf;
using tw::core::vdf_lookup;
using tw::core::vdf_lookup_path;
using tw::core::VdfBlock;
using tw::core::VdfValue;

namespace {

std::string read_fixture(const char* name) {
  std::ifstream in(std::string(TW_CORE_TESTDATA) + "/vdf/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> keys_of(const VdfBlock& b) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : b) keys.push_back(k);
  return keys;
}

// The string at `path`, or "<none>" when the path does not lead to a string.
std::string str_at(const VdfBlock& b, std::initializer_list<std::string_view> path) {
  const VdfValue* v = vdf_lookup_path(b, path);
  return v && v->as_string() ? *v->as_string() : "<none>";
}

}  // namespace

TEST(Vdf, LibraryFoldersCurrentLayout) {
  const auto root = parse_vdf(read_fixture("libraryfolders.vdf"));
  ASSERT_TRUE(root);
  EXPECT_EQ(keys_of(*root), std::vector<std::string>{"libraryfolders"});
  const VdfBlock* libs = vdf_lookup(*root, "libraryfolders")->as_block();
  ASSERT_NE(libs, nullptr);
  EXPECT_EQ(keys_of(*libs), (std::vector<std::string>{"0", "1", "2"}));
  for (const auto& [k, v] : *libs) EXPECT_TRUE(v.is_block()) << k;
  // Doubled backslashes read back as an ordinary Windows path; raw UTF-8 passes through.
  EXPECT_EQ(str_at(*root, {"libraryfolders", "0", "path"}), "C:\\Program Files (x86)\\Steam");
  EXPECT_EQ(str_at(*root, {"libraryfolders", "2", "path"}), "E:\\Jeux\\Biblioth\u00e8que Steam");
  EXPECT_EQ(str_at(*root, {"libraryfolders", "1", "apps", "1874880"}), "26511827643");
  EXPECT_EQ(str_at(*root, {"libraryfolders", "0", "label"}), "");
  ASSERT_NE(vdf_lookup_path(*root, {"libraryfolders", "2", "apps"}), nullptr);
  EXPECT_TRUE(vdf_lookup_path(*root, {"libraryfolders", "2", "apps"})->as_block()->empty());
}

TEST(Vdf, AppManifestAndLoginUsers) {
  const auto app = parse_vdf(read_fixture("appmanifest_1874880.acf"));
  ASSERT_TRUE(app);
  EXPECT_EQ(str_at(*app, {"AppState", "buildid"}), "17231468");
  EXPECT_EQ(str_at(*app, {"AppState", "InstalledDepots", "1874882", "size"}), "24687432");

  const auto users = parse_vdf(read_fixture("loginusers.vdf"));
  ASSERT_TRUE(users);
  EXPECT_EQ(str_at(*users, {"users", "76561198000000000", "PersonaName"}), "M\u00e9dic \"Doc\" \U0001F642");
  EXPECT_EQ(str_at(*users, {"users", "76561198000000001", "MostRecent"}), "0");
}

TEST(Vdf, PathLookupMissesWithoutFailing) {
  const auto root = parse_vdf(R"("AppState" { "buildid" "42" "name" "x" })");
  ASSERT_TRUE(root);
  EXPECT_EQ(str_at(*root, {"AppState", "buildid"}), "42");
  EXPECT_EQ(vdf_lookup_path(*root, {"AppState", "BuildID"}), nullptr);           // case-sensitive
  EXPECT_EQ(vdf_lookup_path(*root, {"AppState", "name", "deeper"}), nullptr);    // through a string
  EXPECT_EQ(vdf_lookup_path(*root, {"Nope", "buildid"}), nullptr);
  EXPECT_EQ(vdf_lookup_path(*root, {}), nullptr);
  EXPECT_TRUE(vdf_lookup_path(*root, {"AppState"})->is_block());
  EXPECT_EQ(vdf_lookup(*root, "AppStat"), nullptr);
}

TEST(Vdf, StringDecoding) {
  struct Case {
    std::string text;
    std::string value;  // of key "k"
  } cases[] = {
      {R"("k" "a\\b\"c\nd\te\q")", "a\\b\"c\nd\te" "q"},
      {"\"k\" \"caf\\\xE9\"", "caf\u00e9"},                        // escaped byte 0xE9 is U+00E9
      {"\"k\" \"\\\xFF\\\x80\"", "\u00ff\u0080"},
      {"\"k\" \"caf\xC3\xA9\"", "caf\u00e9"},                      // unescaped UTF-8 kept
      {"\"k\" \"a\xFF" "b\"", "a\uFFFD" "b"},                      // invalid byte replaced
      {"\"k\" \"\xC3\\x\xA9\"", "\uFFFDx\uFFFD"},                  // an escape splits a sequence
      {"\"k\" \"line1\nline2\"", "line1\nline2"},                  // spans lines
      {"k \xC3\xA9t\xE9", "\u00e9t\uFFFD"},                         // bare words decode lossily
      {"k a\"b//c", "a\"b//c"},                                    // quotes and slashes in a bare word
      {"k http://example.com/x // trailing comment", "http://example.com/x"},
      {"k\fv", "v"},                                                // form feed separates
      {"k{\"a\" \"b\"}", "<block>"},
  };
  for (const auto& c : cases) {
    const auto root = parse_vdf(c.text);
    ASSERT_TRUE(root) << c.text;
    const VdfValue* v = vdf_lookup(*root, "k");
    ASSERT_NE(v, nullptr) << c.text;
    EXPECT_EQ(v->as_string() ? *v->as_string() : "<block>", c.value) << c.text;
    EXPECT_EQ(root->size(), 1u) << c.text;
  }
}

TEST(Vdf, KeysSortInByteOrderAndLaterDuplicateWins) {
  const auto root = parse_vdf(
      "\"2\" \"two\"\n\"10\" \"ten\"\n\"\xC3\xA9\" \"e\"\n\"z\" \"zed\"\n\"Z\" \"Zed\"\n"
      "\"dup\" { \"old\" \"1\" }\n\"dup\" { \"new\" \"2\" }\n\"2\" \"again\"");
  ASSERT_TRUE(root);
  EXPECT_EQ(keys_of(*root), (std::vector<std::string>{"10", "2", "Z", "dup", "z", "\xC3\xA9"}));
  EXPECT_EQ(str_at(*root, {"2"}), "again");
  EXPECT_EQ(keys_of(*vdf_lookup(*root, "dup")->as_block()), std::vector<std::string>{"new"});
}

TEST(Vdf, ForgivingAndFailingShapes) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::string dump;  // keys/values as "k=v;" and "k{...}" when ok
  } cases[] = {
      {"empty", "", true, ""},
      {"only space and comments", " \t\r\n\f// c1\n// c2", true, ""},
      {"comment at end of text", "\"a\" \"b\" // no newline", true, "a=b;"},
      {"single slash starts a word", "/a /b", true, "/a=/b;"},
      {"two bare words", "key value", true, "key=value;"},
      {"one bare word", "key", false, ""},
      {"unclosed last block", "\"a\" { \"b\" { \"c\" \"d\"", true, "a{b{c=d;}}"},
      {"stray close ignores the rest", "\"a\" \"b\" } \"c\" { { bad", true, "a=b;"},
      {"rest is still tokenised", "\"a\" \"b\" } \"open", false, ""},
      {"unterminated string", "\"a\" \"b", false, ""},
      {"trailing backslash", "\"a\" \"b\\", false, ""},
      {"open brace first", "{ \"a\" \"b\" }", false, ""},
      {"open brace as key in block", "\"a\" { { } }", false, ""},
      {"key then close", "\"a\" { \"b\" }", false, ""},
      {"key at end", "\"a\" \"b\" \"c\"", false, ""},
      {"no separators needed", "\"a\"{\"b\"\"c\"}\"d\"\"e\"", true, "a{b=c;}d=e;"},
      {"vertical tab is part of a word", "a\vb c", true, "a\vb=c;"},
  };
  const auto dump = [](const VdfBlock& b, auto&& self) -> std::string {
    std::string out;
    for (const auto& [k, v] : b) {
      out += k;
      out += v.as_string() ? "=" + *v.as_string() + ";" : "{" + self(*v.as_block(), self) + "}";
    }
    return out;
  };
  for (const auto& c : cases) {
    const auto root = parse_vdf(c.text);
    EXPECT_EQ(root.has_value(), c.ok) << c.name;
    if (root && c.ok) {
      EXPECT_EQ(dump(*root, dump), c.dump) << c.name;
    }
  }
}

TEST(Vdf, NestingIsBoundedNotOverflowed) {
  const auto nested = [](size_t depth) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += "k{";
    return s + "a b";
  };
  const auto ok = parse_vdf(nested(tw::core::kVdfMaxDepth));
  ASSERT_TRUE(ok);
  const VdfBlock* b = &*ok;
  for (size_t i = 0; i < tw::core::kVdfMaxDepth; ++i) b = vdf_lookup(*b, "k")->as_block();
  EXPECT_EQ(str_at(*b, {"a"}), "b");
  EXPECT_FALSE(parse_vdf(nested(tw::core::kVdfMaxDepth + 1)));
  EXPECT_FALSE(parse_vdf(nested(1'000'000)));
  // Closing blocks frees depth again: many sibling blocks are fine.
  std::string wide;
  for (int i = 0; i < 10000; ++i) wide += "k{a b}";
  EXPECT_TRUE(parse_vdf(wide));
}
