#include "tw/core/binary_vdf.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tw/core/steam_shortcuts.hpp"

using tw::core::BinaryVdfNode;
using tw::core::BinaryVdfType;
using tw::core::SteamShortcut;
using namespace std::string_literals;

namespace {

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(TW_CORE_TESTDATA) + "/steam-shortcuts/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const char* const kRealFiles[] = {"magiusche_shortcuts.vdf", "magiusche_shortcuts_1_steamdeck.vdf",
                                  "erikh_steam-shortcut-rs_old_format.vdf"};

const SteamShortcut* named(const std::vector<SteamShortcut>& list, std::string_view name) {
  for (const auto& s : list) {
    if (s.app_name == name) return &s;
  }
  return nullptr;
}

}  // namespace

TEST(BinaryVdf, RealFilesReadAndWrittenBackAreByteIdentical) {
  for (const char* name : kRealFiles) {
    SCOPED_TRACE(name);
    const std::string bytes = read_fixture(name);
    ASSERT_GT(bytes.size(), 100u);
    const auto tree = tw::core::parse_binary_vdf(bytes);
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ(tw::core::write_binary_vdf(*tree), bytes);
    const auto file = tw::core::parse_shortcuts_file(bytes);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(tw::core::write_shortcuts_file(*file), bytes);
  }
}

TEST(BinaryVdf, RealFilesReadInBothLettercases) {
  const auto deck = tw::core::parse_shortcuts_file(read_fixture("magiusche_shortcuts_1_steamdeck.vdf"));
  ASSERT_TRUE(deck);
  const auto entries = tw::core::list_shortcuts(*deck);
  ASSERT_GE(entries.size(), 18u);
  // Written by Steam itself under lower-case names; Steam's own appid is what the rule gives.
  for (const char* name : {"Super Mario Odyssey", "DRAGON BALL FighterZ", "Dark Souls\u2122: Remastered"}) {
    SCOPED_TRACE(name);
    const SteamShortcut* s = named(entries, name);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->appid);
    EXPECT_EQ(*s->appid, tw::core::shortcut_appid(s->exe, s->app_name));
  }
  EXPECT_EQ(named(entries, "Super Mario Odyssey")->tags, std::vector<std::string>{"Nintendo Switch"});
  EXPECT_EQ(entries.back().tags, std::vector<std::string>{"Lutris"});

  const auto one = tw::core::parse_shortcuts_file(read_fixture("magiusche_shortcuts.vdf"));
  ASSERT_TRUE(one);
  const auto listed = tw::core::list_shortcuts(*one);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].app_name, "Ark");
  EXPECT_EQ(listed[0].exe, "\"ark\"");
  EXPECT_EQ(listed[0].start_dir, "\"./\"");
  EXPECT_EQ(listed[0].launch_options, "pippo lino");
  EXPECT_EQ(listed[0].appid, 0xF5C86483u);

  const auto old = tw::core::parse_shortcuts_file(read_fixture("erikh_steam-shortcut-rs_old_format.vdf"));
  ASSERT_TRUE(old);
  const auto old_entries = tw::core::list_shortcuts(*old);
  ASSERT_FALSE(old_entries.empty());
  EXPECT_FALSE(old_entries[0].appid);
  EXPECT_FALSE(old_entries[0].exe.empty());
}

TEST(BinaryVdf, AddedEntryReadsBackWithEveryFieldAndLeavesTheOthers) {
  const std::string original = read_fixture("magiusche_shortcuts_1_steamdeck.vdf");
  auto file = tw::core::parse_shortcuts_file(original);
  ASSERT_TRUE(file);
  const size_t before = tw::core::list_shortcuts(*file).size();
  const SteamShortcut ours{.appid = {},
                           .app_name = "Arma Reforger \u00b7 Night ops",
                           .exe = "\"/opt/tw launcher/twlauncher\"",
                           .start_dir = "\"/opt/tw launcher\"",
                           .icon = "/home/deck/grid/icon.png",
                           .launch_options = "--launch-profile p-1",
                           .tags = {"TWLauncher"}};
  const auto is_ours = [](const SteamShortcut& s) { return s.launch_options == "--launch-profile p-1"; };
  const uint32_t appid = tw::core::put_shortcut(*file, ours, is_ours);
  EXPECT_EQ(appid, tw::core::shortcut_appid(ours.exe, ours.app_name));
  EXPECT_NE(appid & 0x80000000u, 0u);

  const std::string written = tw::core::write_shortcuts_file(*file);
  // Everything before the new entry is the old file up to its last two closing bytes.
  ASSERT_GT(written.size(), original.size());
  EXPECT_EQ(written.substr(0, original.size() - 2), original.substr(0, original.size() - 2));

  const auto again = tw::core::parse_shortcuts_file(written);
  ASSERT_TRUE(again) << again.error();
  const auto entries = tw::core::list_shortcuts(*again);
  ASSERT_EQ(entries.size(), before + 1);
  SteamShortcut expected = ours;
  expected.appid = appid;
  EXPECT_EQ(entries.back(), expected);
  // The appid is a little-endian 32-bit integer node, and the new index follows the highest one.
  const BinaryVdfNode& entry = again->root[0].children.back();
  EXPECT_EQ(entry.key, std::to_string(before));
  const BinaryVdfNode* id = entry.find("appid");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->type, BinaryVdfType::int32);
  EXPECT_EQ(id->bytes, std::string({static_cast<char>(appid & 0xFF), static_cast<char>((appid >> 8) & 0xFF),
                                    static_cast<char>((appid >> 16) & 0xFF), static_cast<char>(appid >> 24)}));

  // Adding again replaces in place; removing gives back the original bytes.
  tw::core::put_shortcut(*file, ours, is_ours);
  EXPECT_EQ(tw::core::list_shortcuts(*file).size(), before + 1);
  EXPECT_EQ(tw::core::remove_shortcuts(*file, is_ours), std::vector<uint32_t>{appid});
  EXPECT_EQ(tw::core::write_shortcuts_file(*file), original);
}

TEST(BinaryVdf, RemovingKeepsTheOtherEntriesIndexAndBytes) {
  auto file = tw::core::empty_shortcuts_file();
  EXPECT_EQ(tw::core::write_shortcuts_file(file), "\0shortcuts\0\x08\x08"s);
  const auto by_name = [](std::string name) { return [name](const SteamShortcut& s) { return s.app_name == name; }; };
  for (const char* name : {"a", "b", "c"}) tw::core::put_shortcut(file, {.app_name = name, .exe = "\"x\""}, by_name(name));
  const BinaryVdfNode third = file.root[0].children[2];
  tw::core::remove_shortcuts(file, by_name("b"));
  ASSERT_EQ(file.root[0].children.size(), 2u);
  EXPECT_EQ(file.root[0].children[1], third);  // still "2", not renumbered
  tw::core::put_shortcut(file, {.app_name = "d", .exe = "\"x\""}, by_name("d"));
  EXPECT_EQ(file.root[0].children.back().key, "3");
}

TEST(BinaryVdf, MalformedFilesAreRefusedWithANamedFault) {
  const std::string good = read_fixture("magiusche_shortcuts.vdf");
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"", "not a file Steam writes: the file is empty"},
      {good.substr(0, good.size() - 1), "not a file Steam writes: the file ends before its closing byte"},
      {good + "x", "not a file Steam writes: 1 bytes after the end of the file's map"},
      {"\0shortcuts\0\x05k\0v\0\x08\x08"s, "not a file Steam writes: unknown value type 0x05 at byte 11"},
      {"\0shortcuts\0\x01name"s, "not a file Steam writes: a key runs past the end at byte 12"},
      {"\0shortcuts\0\x01k\0value"s, "not a file Steam writes: a string runs past the end at byte 14"},
      {"\0shortcuts\0\x02k\0\x01\x02"s, "not a file Steam writes: a number runs past the end at byte 14"},
      {"\x08"s, "not a file Steam writes: no map \"shortcuts\" at its top"},
      {"\0other\0\x08\x08"s, "not a file Steam writes: more than the map \"shortcuts\" at its top"},
      {"\0shortcuts\0\x08\0shortcuts\0\x08\x08"s, "not a file Steam writes: more than the map \"shortcuts\" at its top"},
      {"\0shortcuts\0\x01\x30\0str\0\x08\x08"s, "not a file Steam writes: entry \"0\" is not a map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto parsed = tw::core::parse_shortcuts_file(c.bytes);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
  }
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "\0m\0"s;
  const auto nested = tw::core::parse_binary_vdf(deep);
  ASSERT_FALSE(nested);
  EXPECT_TRUE(nested.error().starts_with("maps nested deeper than 64 levels")) << nested.error();
}

TEST(BinaryVdf, EveryValueTypeSurvivesARoundTrip) {
  const std::string bytes = "\x03" "f\0" "\x00\x00\x80\x3f" "\x04" "p\0" "1234" "\x06" "c\0" "rgba"
                            "\x07" "u\0" "12345678" "\x0A" "i\0" "87654321" "\x08"s;
  const auto tree = tw::core::parse_binary_vdf(bytes);
  ASSERT_TRUE(tree) << tree.error();
  ASSERT_EQ(tree->size(), 5u);
  EXPECT_EQ((*tree)[3].type, BinaryVdfType::uint64);
  EXPECT_EQ((*tree)[3].bytes, "12345678");
  EXPECT_EQ(tw::core::write_binary_vdf(*tree), bytes);
}
