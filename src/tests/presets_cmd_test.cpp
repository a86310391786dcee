#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "commands/presets_cmd.hpp"
#include "mods_fixture.hpp"
#include "profile_shapes.hpp"
#include "tw/core/share_code.hpp"

namespace tw::commands {
namespace {

namespace fs = std::filesystem;
using app::PresetPreview;
using app::Profile;
using app::ProfileMod;

// The commands' answers as the page receives them: their records turned into JSON at the edge.
template <class... A>
bridge::CommandResult export_answer(A&&... a) {
  return bridge::to_reply(export_preset(std::forward<A>(a)...));
}
template <class... A>
bridge::CommandResult import_answer(A&&... a) {
  return bridge::to_reply(import_preset(std::forward<A>(a)...));
}
template <class... A>
bridge::CommandResult apply_answer(A&&... a) {
  return bridge::to_reply(apply_preset(std::forward<A>(a)...));
}

class PresetsTest : public ::testing::Test {
 protected:
  test::ModsWorld w;

  void install(const fs::path& root, const std::string& guid, const std::string& version) {
    test::write_file(root / ("Mod_" + guid) / "meta", test::meta_json(guid, "Mod " + guid, version, 10));
  }
  std::string export_code(const std::string& id) {
    const auto code = export_answer(*w.state, id);
    EXPECT_TRUE(code) << code.error();
    return code ? code->get<std::string>() : std::string();
  }
};

TEST_F(PresetsTest, ExportThenImportGivesTheProfileBackSplitByWhatIsInstalled) {
  const std::vector<ProfileMod> mods = {
      {"aaaa0000bbbb1111", "Lower-case GUID", std::nullopt},  // installed as AAAA0000BBBB1111
      {"BBBB0000CCCC2222", "Other version", "0.9"},          // installed in 2.0
      {"CCCC0000DDDD3333", "Not here", "1.0"},
      {"DDDD0000EEEE4444", "In the library", std::nullopt},
  };
  install(w.game_root, "AAAA0000BBBB1111", "1.0");
  install(w.game_root, "BBBB0000CCCC2222", "2.0");
  install(w.library / "addons", "DDDD0000EEEE4444", "1.0");
  ASSERT_TRUE(w.state->profiles.write({{.id = "p", .name = "Unit night", .description = "Ops — nights",
                                              .mods = mods, .extraParams = "-maxFPS 60",
                                              .createdAt = "2026-01-01T00:00:00Z"}}));

  const std::string code = export_code("p");
  EXPECT_TRUE(code.starts_with("TW1")) << code;
  const auto preview = import_answer(*w.state, "\n  " + code + "  \n");
  ASSERT_TRUE(preview) << preview.error();

  const PresetPreview expected{"Unit night", "Ops — nights", mods, "-maxFPS 60",
                               {mods[0], mods[1], mods[3]}, {mods[2]}, std::nullopt};
  EXPECT_EQ(*preview, to_json(expected));
  std::vector<std::string> keys;
  for (const auto& [key, value] : preview->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "mods", "extraParams", "present", "needsDownload",
                                            "estDownloadBytes"}));
  EXPECT_TRUE((*preview)["estDownloadBytes"].is_null());

  EXPECT_EQ(export_answer(*w.state, "P").error(), "Profile not found.");
}

TEST_F(PresetsTest, WithoutAnyInventoryEveryModNeedsADownload) {
  test::ModsWorld bare(/*with_library=*/false);
  bare.platform().documents.reset();
  const auto code = core::encode_share_code({"N", "", {{"AB", "A", std::nullopt}, {"CD", "C", "1"}}, ""});
  ASSERT_TRUE(code);
  const auto preview = import_answer(*bare.state, *code);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ((*preview)["present"], Json::array());
  EXPECT_EQ((*preview)["needsDownload"], (*preview)["mods"]);
  EXPECT_EQ((*preview)["needsDownload"].size(), 2u);
}

TEST_F(PresetsTest, ApplyStoresANewLastProfileNamedByTheArgumentOrTheCode) {
  ASSERT_TRUE(w.state->profiles.write({{.id = "first", .name = "First"}}));
  const auto code = core::encode_share_code({"Code name", "desc", {{"ab12", "A", "1.0"}}, "-x"});
  ASSERT_TRUE(code);

  std::set<std::string> ids;
  const std::pair<std::string, std::string> names[] = {{" \t\u3000", "Code name"}, {"", "Code name"},
                                                       {"  Mine ", "  Mine "}};
  size_t count = 1;
  for (const auto& [argument, stored] : names) {
    const auto list = apply_answer(*w.state, *code, argument, true);
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), ++count);
    EXPECT_EQ((*list)[0]["id"], "first");
    const Json& added = list->back();
    EXPECT_EQ(added["name"], stored);
    EXPECT_EQ(added["description"], "desc");
    EXPECT_EQ(added["mods"].dump(), R"([{"guid":"ab12","name":"A","version":"1.0"}])");
    EXPECT_EQ(added["extraParams"], "-x");
    EXPECT_EQ(added["createdAt"], added["updatedAt"]);
    const std::string id = added["id"];
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(test::is_uuid_v4(id)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 3u) << "the same code applied again is a new profile";
  EXPECT_EQ(w.state->profiles.load().size(), 4u);

  // Without the player's tick the code's launch parameters are dropped.
  const auto unticked = apply_answer(*w.state, *code, "", false);
  ASSERT_TRUE(unticked) << unticked.error();
  EXPECT_EQ(unticked->back()["extraParams"], "");
  EXPECT_EQ(unticked->back()["mods"].size(), 1u);
  EXPECT_EQ(w.state->profiles.load().back().extraParams, "");
}

TEST_F(PresetsTest, DamagedCodesAndStoreFailuresStoreNothing) {
  ASSERT_TRUE(w.state->profiles.write({{.id = "only", .name = "Only"}}));
  const std::string before = test::read_file(w.config_dir / "profiles.json");
  auto valid = core::encode_share_code({"N", "", {}, ""});
  ASSERT_TRUE(valid);
  std::string zeroed = *valid;
  zeroed[5] = '0';

  const std::pair<std::string, std::string> cases[] = {
      {"tw1" + valid->substr(3), "not a TW share code (missing TW1 prefix)"},
      {"TW1", "share code payload corrupt (decompression failed)"},
      {zeroed, "share code is not valid base58"},
      {valid->substr(0, valid->size() - 3), ""},  // cut short: one of the codec's messages
  };
  for (const auto& [code, message] : cases) {
    const auto imported = import_answer(*w.state, code);
    const auto applied = apply_answer(*w.state, code, "Name", true);
    ASSERT_FALSE(imported) << code;
    ASSERT_FALSE(applied) << code;
    EXPECT_EQ(imported.error(), applied.error());
    const auto expected = core::decode_share_code(code);
    ASSERT_FALSE(expected);
    EXPECT_EQ(applied.error(), expected.error().message());
    if (!message.empty()) {
      EXPECT_EQ(applied.error(), message);
    }
  }
  EXPECT_EQ(test::read_file(w.config_dir / "profiles.json"), before);

  w.platform().config.reset();
  EXPECT_EQ(apply_answer(*w.state, *valid, "", false).error(), "No config directory available on this system.");
}

TEST(PresetsCommands, RegisteredWithTheirThreadsAndArguments) {
  bridge::CommandTable table;
  register_presets(table);
  const std::tuple<const char*, bridge::RunsOn, std::vector<std::string>> expected[] = {
      {"export_preset", bridge::RunsOn::MainThread, {"profileId"}},
      {"import_preset", bridge::RunsOn::Task, {"code"}},
      {"apply_preset", bridge::RunsOn::Task, {"code", "name", "keepParams"}},
  };
  for (const auto& [name, runs_on, args] : expected) {
    const auto* command = table.find(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->runs_on, runs_on) << name;
    std::vector<std::string> declared;
    for (const auto& a : command->args) {
      declared.push_back(a.name);
      EXPECT_EQ(a.kind, a.name == "keepParams" ? bridge::ArgKind::Boolean : bridge::ArgKind::String);
    }
    EXPECT_EQ(declared, args) << name;
  }
}

}  // namespace
}  // namespace tw::commands
