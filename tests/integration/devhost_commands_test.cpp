// The first commands end to end: the real devhost process in a fixture home, called over HTTP,
// with "config.json" checked on disk.
#include <gtest/gtest.h>

#include <fstream>

#include "app/version.hpp"
#include "devhost_process.hpp"

namespace fs = std::filesystem;
using tw::Json;
using tw::testing::DevhostProcess;
using tw::testing::put;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(DevhostCommands, AppStateSaveConfigAndDetectSteam) {
  DevhostProcess host;
  const fs::path config = host.home() / ".config" / "TWLauncher" / "config.json";

  auto state = host.invoke("get_app_state");
  ASSERT_EQ(state.status, 200);
  ASSERT_TRUE(state.body["ok"].get<bool>()) << state.body.dump();
  EXPECT_TRUE(state.body["result"]["firstRun"].get<bool>());
  EXPECT_EQ(state.body["result"]["version"], TW_VERSION);
  EXPECT_TRUE(state.body["result"]["steam"].is_null());
  EXPECT_TRUE(state.body["result"]["config"]["launch"]["noSplash"].get<bool>());
  EXPECT_FALSE(fs::exists(config)) << "reading the state writes nothing";

  // save_config takes the whole record; the token goes to the credential store, not the file.
  Json cfg = state.body["result"]["config"];
  cfg["gamePath"] = "/games/Arma Reforger";
  cfg["favorites"] = Json::array({"123", "456"});
  cfg["battlemetricsToken"] = "secret-token-text";
  auto saved = host.invoke("save_config", Json{{"config", cfg}});
  ASSERT_TRUE(saved.body["ok"].get<bool>()) << saved.body.dump();
  EXPECT_TRUE(saved.body["result"].is_null());
  const std::string on_disk = slurp(config);
  const Json file = Json::parse(on_disk);
  EXPECT_EQ(file["gamePath"], "/games/Arma Reforger");
  EXPECT_EQ(file["favorites"], Json::array({"123", "456"}));
  EXPECT_TRUE(file["battlemetricsToken"].is_null());
  EXPECT_EQ(on_disk.find("secret-token-text"), std::string::npos);
  EXPECT_NE(on_disk.find("\n  \"gamePath\": \"/games/Arma Reforger\",\n"), std::string::npos) << on_disk;
  EXPECT_FALSE(fs::exists(config.parent_path() / "config.json.tmp"));
  EXPECT_EQ(host.invoke("get_app_state").body["result"]["config"]["battlemetricsToken"], "secret-token-text");

  // A mistyped record is refused by the bridge and changes nothing on disk.
  auto refused = host.invoke("save_config", Json{{"config", {{"favorites", nullptr}}}});
  EXPECT_FALSE(refused.body["ok"].get<bool>());
  EXPECT_NE(refused.body["error"].get<std::string>().find("`config`"), std::string::npos) << refused.body.dump();
  EXPECT_EQ(slurp(config), on_disk);

  // Steam appears under the home; detection fills only what the player left empty.
  const fs::path steam = host.home() / ".local" / "share" / "Steam";
  put(steam / "steam.sh", "#!/bin/sh\n");
  put(steam / "steamapps" / "appmanifest_1874880.acf", "\"AppState\" { \"buildid\" \"4242\" }");
  put(steam / "steamapps" / "common" / "Arma Reforger" / "ArmaReforgerSteam.exe", "MZ");
  put(steam / "config" / "loginusers.vdf", "\"users\" { \"7656\" { \"PersonaName\" \"Sentry\" \"MostRecent\" \"1\" } }");
  auto detected = host.invoke("detect_steam");
  ASSERT_TRUE(detected.body["ok"].get<bool>()) << detected.body.dump();
  const Json& result = detected.body["result"];
  EXPECT_EQ(result["steam"]["steamExe"], (steam / "steam.sh").string());
  EXPECT_EQ(result["steam"]["gamePath"], (steam / "steamapps" / "common" / "Arma Reforger").string());
  EXPECT_EQ(result["steam"]["gameBuild"], "4242");
  EXPECT_EQ(result["steam"]["personaName"], "Sentry");
  EXPECT_EQ(result["config"]["gamePath"], "/games/Arma Reforger") << "a path the player set is kept";
  EXPECT_EQ(result["config"]["steamExe"], (steam / "steam.sh").string());
  const Json after = Json::parse(slurp(config));
  EXPECT_EQ(after["steamExe"], (steam / "steam.sh").string());
  EXPECT_EQ(after["gamePath"], "/games/Arma Reforger");
  EXPECT_TRUE(host.running());
}

TEST(DevhostCommands, BrokenConfigFileStaysIntactAndGivesDefaults) {
  const std::string broken = "{\"favorites\": null, \"x\": [1,2,";
  DevhostProcess host({"--secrets", "memory"}, [&](const fs::path& home) {
    put(home / ".config" / "TWLauncher" / "config.json", broken);
  });
  const fs::path config = host.home() / ".config" / "TWLauncher" / "config.json";
  auto state = host.invoke("get_app_state");
  ASSERT_TRUE(state.body["ok"].get<bool>());
  EXPECT_FALSE(state.body["result"]["firstRun"].get<bool>()) << "the file exists, even if unreadable";
  EXPECT_TRUE(state.body["result"]["config"]["favorites"].empty());
  EXPECT_EQ(slurp(config), broken);
  // Hostile bodies and argument types are refused one by one; the process and the file survive.
  for (const char* body : {"[]", "\"text\"", "{\"config\": 5}", "{\"config\": {\"launch\": []}}", "\xff\xfe",
                           "{\"config\": {\"favorites\": [1]}}", "{", "null"}) {
    auto r = host.invoke("save_config", std::string(body));
    EXPECT_EQ(r.status, 200) << body;
    EXPECT_FALSE(r.body["ok"].get<bool>()) << body;
  }
  EXPECT_EQ(slurp(config), broken);
  EXPECT_TRUE(host.running());
}

TEST(DevhostCommands, InMemorySecretsAreReadBackWithTheToken) {
  DevhostProcess host;
  auto cli = host.client();
  const httplib::Headers bearer{{"Authorization", "Bearer " + host.token()}};
  const auto secrets = [&] {
    const auto res = cli.Get("/api/secrets", bearer);
    return res ? Json::parse(res->body, nullptr, false) : Json();
  };
  const auto anonymous = cli.Get("/api/secrets");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
  EXPECT_EQ(secrets(), (Json{{"ok", true}, {"result", Json::object()}}));

  Json cfg = host.invoke("get_app_state").body["result"]["config"];
  cfg["battlemetricsToken"] = "bm-token-in-memory";
  ASSERT_TRUE(host.invoke("save_config", Json{{"config", cfg}}).body["ok"].get<bool>());
  EXPECT_EQ(secrets()["result"], (Json{{"battlemetricsToken", "bm-token-in-memory"}}));

  cfg["battlemetricsToken"] = nullptr;
  ASSERT_TRUE(host.invoke("save_config", Json{{"config", cfg}}).body["ok"].get<bool>());
  EXPECT_EQ(secrets()["result"], Json::object()) << "an empty token removes the entry";
}

TEST(DevhostCommands, TheDesktopCredentialStoreIsNeverServed) {
  // Reading secrets happens only at load; without a session bus the store answers at once.
  DevhostProcess host({"--secrets", "system"});
  const auto res = host.client().Get("/api/secrets", httplib::Headers{{"Authorization", "Bearer " + host.token()}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}
