// The game launch and the join-link registration end to end: the real devhost in a fixture
// home whose Steam client is a script that records its arguments, and whose desktop files the
// registration writes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "devhost_process.hpp"
#include "tw/core/utf8.hpp"
#include "tw/testing/env_guard.hpp"

namespace fs = std::filesystem;
using tw::Json;
using namespace tw::testing;
using namespace std::chrono_literals;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path steam_script(const fs::path& home) { return steam_root(home) / "steam.sh"; }

// A Steam client that writes each argument on a line of ~/steam-argv (whole or not at all).
void install_recording_steam(const fs::path& home) {
  put(steam_script(home),
      "#!/bin/sh\n"
      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/steam-argv.part\"\n"
      "mv \"$HOME/steam-argv.part\" \"$HOME/steam-argv\"\n");
  fs::permissions(steam_script(home), fs::perms::owner_all);
}

Json result_of(const DevhostProcess::Reply& reply) {
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.body.value("ok", false)) << reply.body.dump();
  return reply.body.value("result", Json());
}

// Proton's Windows path of `path`: Z: and the path with backslashes.
std::string proton(const fs::path& path) {
  std::string text = "Z:" + path.string();
  for (char& c : text) c = c == '/' ? '\\' : c;
  return text;
}

std::vector<std::string> recorded_args(const fs::path& recorded) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(recorded) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  std::istringstream lines(slurp(recorded));
  std::vector<std::string> args;
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  return args;
}

const Json kTwoMods = Json::array({{{"modId", "5ab1c2d3e4f50617"}, {"name", "A"}, {"version", "1"}},
                                   {{"modId", "B2B2B2B2B2B2B2B2"}}});

}  // namespace

// The game runs under Proton: the library's folders reach it as Proton's Windows paths of the
// real folders, here behind a link as a library on an SD card often is.
TEST(LaunchDevhost, StartsTheDetectedSteamWithTheGamesCommandLine) {
  DevhostProcess host({"--secrets", "memory"}, install_recording_steam);
  const fs::path real_library = host.home() / "sd card" / "My Mods";
  fs::create_directories(real_library / "profiles" / "p1" / "addons");
  fs::create_directory_symlink(real_library, host.home() / "Mods");
  const fs::path real = fs::canonical(real_library);

  Json config = result_of(host.invoke("get_app_state"))["config"];
  config["libraryDir"] = (host.home() / "Mods").string();
  config["launch"]["extraParams"] = "-maxFPS 142";
  result_of(host.invoke("save_config", Json{{"config", config}}));

  const Json launched = result_of(host.invoke(
      "launch_game", Json{{"req", {{"connect", "203.0.113.5:2001"}, {"profileId", "p1"}, {"serverMods", kTwoMods}}}}));
  const std::vector<std::string> expected{"-applaunch",
                                          "1874880",
                                          "-client",
                                          "203.0.113.5:2001",
                                          "-addons",
                                          "5AB1C2D3E4F50617,B2B2B2B2B2B2B2B2",
                                          "-addonsDir",
                                          proton(real / "profiles" / "p1" / "addons"),
                                          "-addonDownloadDir",
                                          proton(real / "addons"),
                                          "-noSplash",
                                          "-maxFPS",
                                          "142"};
  EXPECT_EQ(launched["ok"], true) << launched.dump();
  EXPECT_EQ(launched["error"], nullptr);
  EXPECT_EQ(launched["command"], "\"" + steam_script(host.home()).string() +
                                     "\" -applaunch 1874880 -client 203.0.113.5:2001 -addons 5AB1C2D3E4F50617,B2B2B2B2B2B2B2B2 "
                                     "-addonsDir \"" + proton(real / "profiles" / "p1" / "addons") +
                                     "\" -addonDownloadDir \"" + proton(real / "addons") + "\" -noSplash -maxFPS 142");
  EXPECT_EQ(recorded_args(host.home() / "steam-argv"), expected);
}

// Steam installed as a Flatpak is started through flatpak, with the same arguments.
TEST(LaunchDevhost, AFlatpakSteamIsStartedThroughFlatpakRun) {
  const fs::path bin = tw::test::make_temp_dir("tw-flatpak-bin");
  put(bin / "flatpak",
      "#!/bin/sh\n"
      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/flatpak-argv.part\"\n"
      "mv \"$HOME/flatpak-argv.part\" \"$HOME/flatpak-argv\"\n");
  fs::permissions(bin / "flatpak", fs::perms::owner_all);
  tw::test::EnvGuard env;
  env.set("PATH", bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));

  DevhostProcess host({"--secrets", "memory"}, [](const fs::path& home) {
    const fs::path root = home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam";
    put(root / "steam.sh", "#!/bin/sh\ntouch \"$HOME/flatpak-steam-sh-ran\"\n");
    fs::permissions(root / "steam.sh", fs::perms::owner_all);
  });
  const Json launched = result_of(
      host.invoke("launch_game", Json{{"req", {{"connect", "203.0.113.5:2001"}, {"serverMods", kTwoMods}}}}));
  EXPECT_EQ(launched["ok"], true) << launched.dump();
  EXPECT_EQ(launched["command"],
            "\"flatpak\" run com.valvesoftware.Steam -applaunch 1874880 -client 203.0.113.5:2001 "
            "-addons 5AB1C2D3E4F50617,B2B2B2B2B2B2B2B2 -noSplash");
  EXPECT_EQ(recorded_args(host.home() / "flatpak-argv"),
            (std::vector<std::string>{"run", "com.valvesoftware.Steam", "-applaunch", "1874880", "-client",
                                      "203.0.113.5:2001", "-addons", "5AB1C2D3E4F50617,B2B2B2B2B2B2B2B2",
                                      "-noSplash"}));
  EXPECT_FALSE(fs::exists(host.home() / "flatpak-steam-sh-ran"));
  fs::remove_all(bin);
}

// A home whose name is not UTF-8 (Latin-1 "ö"): the game, its mods and Steam are found,
// listed and started through their own bytes, however the page shows them.
TEST(LaunchDevhost, AHomeWhoseNameIsNotUtf8ListsItsAddonsAndLaunches) {
  const auto prepare = [](const fs::path& home) {
    install_recording_steam(home);
    const fs::path steam = steam_root(home);
    put(steam / "steamapps" / "appmanifest_1874880.acf", "\"AppState\" { \"buildid\" \"4242\" }");
    put(steam / "steamapps" / "common" / "Arma Reforger" / "ArmaReforgerSteam.exe", "MZ");
    put_kitchen_mod(game_folder(proton_documents(steam)) / "addons");
  };
  DevhostProcess host({"--secrets", "memory"}, prepare, "sp\xF6ler");
  ASSERT_TRUE(host.running());

  const Json state = result_of(host.invoke("get_app_state"));
  ASSERT_TRUE(state["steam"].is_object()) << state.dump();
  EXPECT_TRUE(state["steam"]["gamePath"].is_string()) << state.dump();

  const Json mods = result_of(host.invoke("scan_local_mods"));
  ASSERT_EQ(mods.size(), 1u) << mods.dump();
  EXPECT_EQ(mods[0]["name"], "Field Kitchen");
  // The page's text names the folder again.
  EXPECT_TRUE(fs::exists(tw::core::path_from_utf8(mods[0]["dirPath"].get<std::string>()) / "meta"));

  Json config = state["config"];
  config["libraryDir"] = tw::core::path_display_text(host.home() / "Library");
  result_of(host.invoke("save_config", Json{{"config", config}}));
  const Json launched = result_of(host.invoke("launch_game", Json{{"req", {{"profileId", "p1"}}}}));
  EXPECT_EQ(launched["ok"], true) << launched.dump();
  const auto args = recorded_args(host.home() / "steam-argv");
  ASSERT_EQ(args.size(), 7u);  // -applaunch 1874880 -addonsDir … -addonDownloadDir … -noSplash
  EXPECT_EQ(args[3], proton(host.home() / "Library" / "profiles" / "p1" / "addons"));  // the bytes themselves
  EXPECT_EQ(args[5], proton(host.home() / "Library" / "addons"));
}

// Values a join link or a directory could carry that would become options of their own on
// Steam's command line: each is refused with its message and Steam is never started. A Steam
// client that appends each run to ~/steam-runs shows that only the final, sound launch ran.
TEST(LaunchDevhost, HostileAddressesAndModIdsNeverReachSteam) {
  DevhostProcess host({"--secrets", "memory"}, [](const fs::path& home) {
    put(steam_script(home), "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$HOME/steam-runs\"\necho >> \"$HOME/steam-runs\"\n");
    fs::permissions(steam_script(home), fs::perms::owner_all);
  });
  const auto mods = [](const std::string& id) { return Json::array({{{"modId", id}, {"name", "M"}, {"version", "1"}}}); };
  const Json hostile[] = {
      {{"connect", "-flag"}},
      {{"connect", "a b:1"}},
      {{"connect", "host:0"}},
      {{"connect", "host:65536"}},
      {{"connect", "host\x01:2001"}},
      {{"connect", "host:2001\n-x"}},
      {{"connect", "h:1"}, {"serverMods", mods("5AB1C2D3,4F50617")}},
      {{"connect", "h:1"}, {"serverMods", mods("-AB1C2D3E4F50617")}},
      {{"connect", "h:1"}, {"serverMods", mods("5AB1C2D3E4F5061\x07")}},
  };
  for (const auto& req : hostile) {
    SCOPED_TRACE(req.dump());
    const auto reply = host.invoke("launch_game", Json{{"req", req}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.value("ok", true), false) << reply.body.dump();
    EXPECT_TRUE(reply.body.value("error", "").starts_with("Refused to launch: ")) << reply.body.dump();
  }
  const Json sound = result_of(host.invoke("launch_game", Json{{"req", {{"connect", "h:1"}}}}));
  EXPECT_EQ(sound["ok"], true);
  const fs::path runs = host.home() / "steam-runs";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (slurp(runs).find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(slurp(runs), "-applaunch|1874880|-client|h:1|-noSplash|\n");
}

TEST(LaunchDevhost, RegisterAndUnregisterTheJoinLinks) {
  DevhostProcess host;
  const fs::path entry = host.home() / ".local" / "share" / "applications" / "twlauncher-handler.desktop";
  const fs::path mimeapps = host.home() / ".config" / "mimeapps.list";
  const fs::path config = host.home() / ".config" / "TWLauncher" / "config.json";
  put(mimeapps, "[Default Applications]\ntext/html=browser.desktop\n");

  for (int i = 0; i < 2; ++i) EXPECT_EQ(result_of(host.invoke("register_protocol")), true);
  const std::string exe = fs::canonical(TW_DEVHOST_EXE).string();
  EXPECT_NE(slurp(entry).find("\nExec=\"" + exe + "\" %u\n"), std::string::npos) << slurp(entry);
  EXPECT_NE(slurp(entry).find("\nMimeType=x-scheme-handler/reforger;x-scheme-handler/twlauncher;\n"), std::string::npos);
  EXPECT_EQ(slurp(mimeapps),
            "[Default Applications]\ntext/html=browser.desktop\n"
            "x-scheme-handler/reforger=twlauncher-handler.desktop\n"
            "x-scheme-handler/twlauncher=twlauncher-handler.desktop\n");
  EXPECT_EQ(Json::parse(slurp(config))["protocolRegistered"], true);

  EXPECT_EQ(result_of(host.invoke("unregister_protocol")), true);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(slurp(mimeapps), "[Default Applications]\ntext/html=browser.desktop\n");
  EXPECT_EQ(Json::parse(slurp(config))["protocolRegistered"], false);
  EXPECT_EQ(result_of(host.invoke("unregister_protocol")), true) << "nothing left to remove";
}
