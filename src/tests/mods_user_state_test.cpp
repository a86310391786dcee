#include <gtest/gtest.h>

#include "command_test_support.hpp"
#include "app/library/inventory.hpp"
#include "commands/mods.hpp"
#include "mods_fixture.hpp"

using namespace tw;
using test::meta_json;
using test::ModsWorld;
using test::read_file;
using test::write_file;
namespace fs = std::filesystem;

namespace {

const std::string kGuid = "595F2BF2F44836FB";

// The two user folders in the order the system lists them.
std::vector<fs::path> two_user_dirs(const ModsWorld& w) {
  fs::create_directories(w.save_dir / "app1874880_userA");
  fs::create_directories(w.save_dir / "app1874880_userB");
  std::vector<fs::path> dirs;
  for (const auto& name : test::listing_order(w.save_dir)) dirs.push_back(w.save_dir / name);
  return dirs;
}

}  // namespace

TEST(ModsUserState, NewFileGoesToTheFirstUserFolder) {
  ModsWorld w;
  write_file(w.game_root / ("Mod_" + kGuid) / "meta", meta_json(kGuid, "Mod"));
  const auto users = two_user_dirs(w);
  // The scan sees no file and reports null flags.
  EXPECT_EQ(app::scan_inventory(*w.state).at(0).enabled, std::nullopt);

  ASSERT_TRUE(test::answer(commands::set_mod_user_state(*w.state, "595f2bf2f44836fb", std::nullopt, true)));
  const fs::path file = users[0] / "workshop" / ("I" + kGuid + ".json");
  EXPECT_EQ(read_file(file),
            "{\n  \"m_bIsBlocked\": false,\n  \"m_bIsEnabled\": true,\n  \"m_bIsFavorite\": true,\n"
            "  \"m_fMyRating\": null\n}");
  EXPECT_FALSE(fs::exists(users[1] / "workshop"));
  EXPECT_FALSE(fs::exists(users[0] / "workshop" / ("I" + kGuid + ".json.tmp")));

  const auto mod = app::scan_inventory(*w.state).at(0);
  EXPECT_EQ(mod.enabled, true);
  EXPECT_EQ(mod.favorite, true);
}

TEST(ModsUserState, ExistingFileKeepsOtherKeysAndIsRewrittenSorted) {
  ModsWorld w;
  const auto users = two_user_dirs(w);
  // The file already lives in the second folder: that one is edited, none is created.
  const fs::path file = users[1] / "workshop" / ("I" + kGuid + ".json");
  write_file(file, "\xEF\xBB\xBF{\"zExtra\": {\"b\": 1, \"a\": [true]}, \"m_fMyRating\": 4, \"m_bIsEnabled\": false,"
                   " \"m_bIsBlocked\": true}\n");

  ASSERT_TRUE(test::answer(commands::set_mod_user_state(*w.state, kGuid, std::nullopt, true)));
  EXPECT_EQ(read_file(file),
            "{\n  \"m_bIsBlocked\": true,\n  \"m_bIsEnabled\": false,\n  \"m_bIsFavorite\": true,\n"
            "  \"m_fMyRating\": 4,\n  \"zExtra\": {\n    \"a\": [\n      true\n    ],\n    \"b\": 1\n  }\n}");
  EXPECT_FALSE(fs::exists(users[0] / "workshop"));

  ASSERT_TRUE(test::answer(commands::set_mod_user_state(*w.state, kGuid, true, std::nullopt)));
  EXPECT_EQ(nlohmann::json::parse(read_file(file))["m_bIsEnabled"], true);
  EXPECT_EQ(nlohmann::json::parse(read_file(file))["m_bIsFavorite"], true) << "an absent flag stays as it was";
}

TEST(ModsUserState, NormalisesWithoutFlags) {
  ModsWorld w;
  fs::create_directories(w.save_dir / "app1874880_user");
  const fs::path dir = w.save_dir / "app1874880_user" / "workshop";
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {R"({"m_bIsEnabled":false})",
       "{\n  \"m_bIsBlocked\": false,\n  \"m_bIsEnabled\": false,\n  \"m_fMyRating\": null\n}"},
      {"not json at all",
       "{\n  \"m_bIsBlocked\": false,\n  \"m_bIsEnabled\": true,\n  \"m_bIsFavorite\": false,\n  \"m_fMyRating\": null\n}"},
  };
  for (const auto& c : cases) {
    write_file(dir / ("I" + kGuid + ".json"), c.before);
    ASSERT_TRUE(test::answer(commands::set_mod_user_state(*w.state, kGuid, std::nullopt, std::nullopt))) << c.before;
    EXPECT_EQ(read_file(dir / ("I" + kGuid + ".json")), c.after) << c.before;
  }
}

// JSON that cannot be edited without mangling it is refused, named, and left byte for byte:
// an array, a million nested brackets (which once overflowed the stack when written back), a
// repeated key.
TEST(ModsUserState, RefusesDocumentsItCannotEditSafely) {
  ModsWorld w;
  const fs::path file = w.save_dir / "app1874880_user" / "workshop" / ("I" + kGuid + ".json");
  const struct {
    std::string before;
    std::string error;
  } cases[] = {
      {R"([1, {"b": 2, "a": 1}])", "Settings file left unchanged (not a JSON object)"},
      {std::string(1'000'000, '[') + std::string(1'000'000, ']'),
       "Settings file left unchanged (recursion limit exceeded at line 1 column 129)"},
      {R"({"m_bIsEnabled": true, "m_bIsEnabled": false})",
       "Settings file left unchanged (duplicate field `m_bIsEnabled` at line 1 column 24)"},
  };
  for (const auto& c : cases) {
    write_file(file, c.before);
    const auto got = test::answer(commands::set_mod_user_state(*w.state, kGuid, true, std::nullopt));
    ASSERT_FALSE(got) << c.error;
    EXPECT_EQ(got.error(), c.error);
    EXPECT_TRUE(read_file(file) == c.before) << "rewritten: " << c.error;
    EXPECT_FALSE(fs::exists(file.parent_path() / ("I" + kGuid + ".json.tmp")));
  }
}

TEST(ModsUserState, Errors) {
  ModsWorld w;
  EXPECT_EQ(test::answer(commands::set_mod_user_state(*w.state, kGuid, true, std::nullopt)).error(),
            "No Reforger user profile found — start the game once first.");
  fs::create_directories(w.save_dir / "not_a_user");
  EXPECT_EQ(test::answer(commands::set_mod_user_state(*w.state, kGuid, true, std::nullopt)).error(),
            "No Reforger user profile found — start the game once first.");
  EXPECT_FALSE(fs::exists(w.save_dir / "not_a_user" / "workshop"));

  const fs::path user = w.save_dir / "app1874880_user";
  write_file(user / "workshop", "a file where the folder should be");
  EXPECT_EQ(test::answer(commands::set_mod_user_state(*w.state, kGuid, true, std::nullopt)).error(),
            "Cannot create workshop dir (Not a directory)");
  fs::remove(user / "workshop");

  fs::create_directories(user / "workshop" / ("I" + kGuid + ".json.tmp"));
  EXPECT_EQ(test::answer(commands::set_mod_user_state(*w.state, kGuid, true, std::nullopt)).error(),
            "Write failed (Is a directory)");
  fs::remove(user / "workshop" / ("I" + kGuid + ".json.tmp"));

  write_file(user / "workshop" / ("I" + kGuid + ".json") / "inside", "a folder where the file should be");
  EXPECT_EQ(test::answer(commands::set_mod_user_state(*w.state, kGuid, true, std::nullopt)).error(),
            "Replace failed (Is a directory)");
}

TEST(ModsUserState, RefusesGuidsThatAreNotPlainFileNameParts) {
  ModsWorld w;
  const fs::path user = w.save_dir / "app1874880_user";
  fs::create_directories(user);
  const std::string bad[] = {"", ".", "..", "../../x", "a/b", "a\\b", "C:x", std::string("a\0b", 3)};
  for (const auto& guid : bad) {
    const auto result = test::answer(commands::set_mod_user_state(*w.state, guid, true, std::nullopt));
    ASSERT_FALSE(result) << guid;
    EXPECT_EQ(result.error(), "Invalid mod GUID: " + guid);
  }
  EXPECT_FALSE(fs::exists(user / "workshop"));
}
