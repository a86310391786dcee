// Local files that once stopped the launcher, through the real devhost: FIFOs where Steam
// keeps its account list and its library list (start-up waited on them forever) and a game settings file of a million
// nested brackets (writing it back overflowed the stack). Each is answered, and the devhost
// goes on serving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "devhost_process.hpp"

namespace fs = std::filesystem;
using tw::Json;
using namespace tw::testing;

namespace {

fs::path settings_file(const fs::path& home) {
  return game_folder(home / "Documents") / "profile" / ".save" / "app1874880_user1" / "workshop" /
         (std::string("I") + kGuid + ".json");
}

// A JSON array nested a million levels deep.
std::string nested() { return std::string(1'000'000, '[') + std::string(1'000'000, ']'); }

// Steam with the game, one mod, and the hostile files.
void hostile_fixture(const fs::path& home) {
  const fs::path steam = steam_root(home);
  put(steam / "steam.sh", "#!/bin/sh\nexit 0\n");
  put(steam / "steamapps" / "appmanifest_1874880.acf", "\"AppState\" { \"buildid\" \"4242\" }");
  put(steam / "steamapps" / "common" / "Arma Reforger" / "ArmaReforgerSteam.exe", "MZ");
  fs::create_directories(steam / "config");
  ASSERT_EQ(::mkfifo((steam / "config" / "loginusers.vdf").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((steam / "steamapps" / "libraryfolders.vdf").c_str(), 0600), 0);
  put_kitchen_mod(game_folder(home / "Documents") / "addons", "");
  put(settings_file(home), nested());
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(DevhostHostileFiles, AFifoForSteamsAccountsAndADeeplyNestedSettingsFileAreAnswered) {
  // The devhost's own start-up bound (its first line within 20 s) keeps a hang from holding CI.
  DevhostProcess host({"--secrets", "memory"}, hostile_fixture);
  ASSERT_GT(host.port(), 0) << "the devhost never started serving; first line: " << host.first_line();

  // Neither list can be read: no persona name, only the Steam root searched, the game found there.
  const auto state = host.invoke("get_app_state");
  ASSERT_TRUE(state.body["ok"].get<bool>()) << state.body.dump();
  const Json& steam = state.body["result"]["steam"];
  EXPECT_EQ(steam["personaName"], nullptr);
  EXPECT_EQ(steam["gameBuild"], "4242");

  const auto set = host.invoke("set_mod_user_state", Json{{"guid", kGuid}, {"enabled", false}});
  ASSERT_TRUE(host.running()) << "the devhost died answering set_mod_user_state";
  EXPECT_EQ(set.body, (Json{{"ok", false},
                            {"error", "Settings file left unchanged (recursion limit exceeded at line 1 column 129)"}}));
  EXPECT_TRUE(slurp(settings_file(host.home())) == nested()) << "the game's file is left as it was";

  const auto mods = host.invoke("scan_local_mods");
  ASSERT_TRUE(mods.body["ok"].get<bool>()) << mods.body.dump().substr(0, 200);
  ASSERT_EQ(mods.body["result"].size(), 1u);
  EXPECT_EQ(mods.body["result"][0]["enabled"], nullptr);
  EXPECT_TRUE(host.running());
  EXPECT_TRUE(host.invoke("get_app_state").body["ok"].get<bool>());
}
