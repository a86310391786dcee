// Profiles end to end: the real devhost (and so the real Linux back end) in a fixture home with
// one installed mod: save a profile, activate it into the library (links and the version cache
// on disk), pass it on as a share code, and delete it.
#include <gtest/gtest.h>

#include <fstream>

#include "devhost_process.hpp"

namespace fs = std::filesystem;
using tw::Json;
using namespace tw::testing;

namespace {

// Used by both the fixture and the link check, so the expected target is the very folder the mod
// was put in. Here Documents sits directly in the home, with no Steam library involved.
fs::path game_addons(const fs::path& home) { return game_folder(home / "Documents") / "addons"; }

void install_one_mod(const fs::path& home) {
  put(put_kitchen_mod(game_addons(home)) / "data" / "soup.pak", "soup");
}

}  // namespace

TEST(DevhostProfiles, SaveActivateShareAndDelete) {
  DevhostProcess host({"--secrets", "memory"}, install_one_mod);
  const fs::path library = host.home() / "Library";
  // The configuration is read whole and sent back with one field changed, so the other settings
  // keep the values the devhost gave them.
  Json config = ok(host.invoke("get_app_state"))["config"];
  config["libraryDir"] = library.string();
  ok(host.invoke("save_config", Json{{"config", config}}));

  // The first mod is the installed one and the second is not, which gives one linked and one
  // missing in the report, and one present and one to download in the preview.
  const Json mods = Json::array({{{"guid", "5ab1c2d3e4f50617"}, {"name", "Field Kitchen"}, {"version", nullptr}},
                                 {{"guid", "0000AAAA0000BBBB"}, {"name", "Elsewhere"}, {"version", "2"}}});
  // The profile goes in with a blank id and comes back with one of 36 characters, the length of a
  // UUID in text form.
  const Json saved = ok(host.invoke("save_profile", Json{{"profile", {{"id", " "}, {"name", "Cooks"}, {"mods", mods}}}}));
  ASSERT_EQ(saved.size(), 1u);
  const std::string id = saved[0]["id"];
  EXPECT_EQ(id.size(), 36u);

  const Json report = ok(host.invoke("activate_profile", Json{{"id", id}}));
  // The missing entry must come back exactly as it was saved, version included.
  EXPECT_EQ(report, Json::parse(R"({"profileId":")" + id + R"(","linked":1,"copied":0,"missing":[)" + mods[1].dump() +
                                R"(],"warnings":[]})"));
  const fs::path link = library / "profiles" / id / "addons" / (std::string("Kitchen_") + kGuid);
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), game_addons(host.home()) / (std::string("Kitchen_") + kGuid));
  // The profile names no version, so 1.0.0 comes from the installed mod. fs::equivalent asks
  // whether both paths reach the same file on disk; a copy with equal contents would fail.
  const fs::path snapshot = library / "cache" / "mods" / kGuid / "1.0.0" / "data" / "soup.pak";
  EXPECT_TRUE(fs::equivalent(snapshot, link / "data" / "soup.pak"));
  EXPECT_EQ(ok(host.invoke("get_app_state"))["config"]["activeProfileId"], id);
  EXPECT_EQ(ok(host.invoke("scan_local_mods"))[0]["versionsCached"], Json::array({"1.0.0"}));

  const std::string code = ok(host.invoke("export_preset", Json{{"profileId", id}}));
  const Json preview = ok(host.invoke("import_preset", Json{{"code", code}}));
  EXPECT_EQ(preview["present"], Json::array({mods[0]}));
  EXPECT_EQ(preview["needsDownload"], Json::array({mods[1]}));
  const Json applied = ok(host.invoke("apply_preset", Json{{"code", code}, {"name", ""}, {"keepParams", false}}));
  // Applying the code adds a second profile with an id of its own; the one it was exported from
  // stays.
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[1]["name"], "Cooks");
  EXPECT_NE(applied[1]["id"], id);

  // The deleted profile is the active one, so the active id must become null and not pass to the
  // profile that is left.
  const Json left = ok(host.invoke("delete_profile", Json{{"id", id}}));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(ok(host.invoke("get_app_state"))["config"]["activeProfileId"], nullptr);
  EXPECT_EQ(ok(host.invoke("get_profiles")), left);
  EXPECT_TRUE(fs::is_symlink(link)) << "deleting a profile leaves its folder";
}
