// Steam library shortcuts end to end: the real devhost in a fixture home whose Steam root has
// two accounts, each with a real shortcuts.vdf. Adding and removing a profile's entry, the
// artwork beside it, the refusal while a process named "steam" runs, and the restart of a
// recording Steam client that ends its running copy on -shutdown.
// These tests start and look for processes named "steam", so they run one at a time.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "devhost_process.hpp"
#include "tw/core/steam_shortcuts.hpp"
#include "window_process.hpp"

namespace fs = std::filesystem;
using tw::Json;
using namespace tw::testing;
using namespace std::chrono_literals;

namespace {

const char* const kAccounts[][2] = {{"11111111", "magiusche_shortcuts.vdf"},
                                    {"22222222", "magiusche_shortcuts_1_steamdeck.vdf"}};

fs::path shortcuts_of(const fs::path& home, const char* account) {
  return steam_root(home) / "userdata" / account / "config" / "shortcuts.vdf";
}

std::string slurp(const fs::path& p) { return tw::testing::read_text(p); }

// A Steam root with two accounts, a profile, and a Steam client script named "steam" that
// records each call on a line of ~/steam-calls: "run" keeps it running (as Steam does) and
// writes its pid, "-shutdown" ends that running copy, anything else just returns.
void prepare_home(const fs::path& home) {
  put(steam_root(home) / "steam.sh", "#!/bin/sh\n");
  for (const auto& [account, fixture] : kAccounts) {
    put(shortcuts_of(home, account), slurp(fs::path(TW_SHORTCUT_FIXTURES) / fixture));
  }
  const fs::path steam = home / "bin" / "steam";
  put(steam,
      "#!/bin/sh\n"
      "echo \"call:$*\" >> \"$HOME/steam-calls\"\n"
      "case \"$1\" in\n"
      "  run) echo $$ > \"$HOME/steam.pid\"; while :; do sleep 0.05; done ;;\n"
      "  -shutdown) sleep 0.5; kill \"$(cat \"$HOME/steam.pid\")\" ;;\n"
      "esac\n");
  fs::permissions(steam, fs::perms::owner_all);
  put(home / ".config" / "TWLauncher" / "config.json",
      Json{{"steamExe", steam.string()}}.dump());
  put(home / ".config" / "TWLauncher" / "profiles.json",
      Json::array({{{"id", "night-ops"}, {"name", "Night Ops"}, {"mods", Json::array()}},
                   {{"id", "day"}, {"name", "Day"}, {"mods", Json::array()}}})
          .dump());
}

// Width and height from a PNG's IHDR, or nothing when the bytes are not a PNG.
std::optional<std::pair<uint32_t, uint32_t>> png_size(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  const auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  return std::pair{be32(16), be32(20)};
}

// The fake Steam client, running as a process named "steam" until it is told to stop.
class RunningSteam {
 public:
  explicit RunningSteam(const fs::path& home)
      : process_({(home / "bin" / "steam").string(), "run"}, {"HOME=" + home.string(), "PATH=/usr/bin:/bin"},
                 home / "steam.log") {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(home / "steam.pid") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  }
  // Its exit status once it ended by itself within `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) { return process_.wait_exit(limit); }

 private:
  tw::testing::Process process_;
};

}  // namespace

TEST(SteamLibraryShortcuts, AddAndRemoveAProfileInEveryAccountLeavingTheOtherEntries) {
  DevhostProcess host({"--secrets", "memory"}, prepare_home);
  std::vector<std::string> originals;
  for (const auto& [account, fixture] : kAccounts) originals.push_back(slurp(shortcuts_of(host.home(), account)));

  const Json before = ok(host.invoke("steam_shortcuts"));
  EXPECT_EQ(before["accounts"], 2);
  EXPECT_EQ(before["profileIds"], Json::array());
  EXPECT_EQ(before["steamRunning"], false);

  const Json added = ok(host.invoke("add_to_steam", Json{{"id", "night-ops"}}));
  EXPECT_EQ(added["accounts"], 2);
  EXPECT_EQ(added["warnings"], Json::array()) << added.dump();
  const uint32_t appid = added["appid"].get<uint32_t>();
  const std::string exe = "\"" + std::string(TW_DEVHOST_EXE) + "\"";
  EXPECT_EQ(appid, tw::core::shortcut_appid(exe, "Arma Reforger \u00b7 Night Ops"));

  for (size_t i = 0; i < std::size(kAccounts); ++i) {
    SCOPED_TRACE(kAccounts[i][0]);
    const std::string now = slurp(shortcuts_of(host.home(), kAccounts[i][0]));
    // The old entries are the file's old bytes up to its two closing bytes.
    EXPECT_EQ(now.substr(0, originals[i].size() - 2), originals[i].substr(0, originals[i].size() - 2));
    const auto file = tw::core::parse_shortcuts_file(now);
    ASSERT_TRUE(file) << file.error();
    const auto entries = tw::core::list_shortcuts(*file);
    const auto& ours = entries.back();
    const fs::path grid = shortcuts_of(host.home(), kAccounts[i][0]).parent_path() / "grid";
    EXPECT_EQ(ours.appid, appid);
    EXPECT_EQ(ours.app_name, "Arma Reforger \u00b7 Night Ops");
    EXPECT_EQ(ours.exe, exe);
    EXPECT_EQ(ours.start_dir, "\"" + fs::path(TW_DEVHOST_EXE).parent_path().string() + "\"");
    EXPECT_EQ(ours.launch_options, "--launch-profile night-ops");
    EXPECT_EQ(ours.icon, (grid / (std::to_string(appid) + "_icon.png")).string());
    EXPECT_EQ(ours.tags, std::vector<std::string>{"TWLauncher"});

    const struct {
      std::string suffix;
      uint32_t width, height;
    } art[] = {{"p.png", 600, 900}, {".png", 920, 430}, {"_hero.png", 1920, 620}, {"_logo.png", 1280, 720},
               {"_icon.png", 256, 256}};
    for (const auto& a : art) {
      SCOPED_TRACE(a.suffix);
      const auto size = png_size(slurp(grid / (std::to_string(appid) + a.suffix)));
      ASSERT_TRUE(size);
      EXPECT_EQ(*size, (std::pair{a.width, a.height}));
    }
  }
  EXPECT_EQ(ok(host.invoke("steam_shortcuts"))["profileIds"], Json::array({"night-ops"}));

  // A second profile and the launcher itself, then only the first profile's entry goes.
  ok(host.invoke("add_to_steam", Json{{"id", "day"}}));
  ok(host.invoke("add_to_steam", Json{{"id", ""}}));
  const Json both = ok(host.invoke("steam_shortcuts"));
  EXPECT_EQ(both["profileIds"], Json::array({"night-ops", "day"}));
  EXPECT_EQ(both["launcher"], true);
  const std::string with_all = slurp(shortcuts_of(host.home(), kAccounts[1][0]));
  const Json removed = ok(host.invoke("remove_from_steam", Json{{"id", "night-ops"}}));
  EXPECT_EQ(removed["accounts"], 2);
  EXPECT_EQ(removed["appid"], appid);
  for (size_t i = 0; i < std::size(kAccounts); ++i) {
    const fs::path grid = shortcuts_of(host.home(), kAccounts[i][0]).parent_path() / "grid";
    EXPECT_FALSE(fs::exists(grid / (std::to_string(appid) + "p.png")));
    const auto file = tw::core::parse_shortcuts_file(slurp(shortcuts_of(host.home(), kAccounts[i][0])));
    ASSERT_TRUE(file);
    const auto& entries = file->root[0].children;
    // The fixture's own entries, the day profile's and the launcher's: all still there, unchanged.
    const auto old = tw::core::parse_shortcuts_file(originals[i]);
    ASSERT_EQ(entries.size(), old->root[0].children.size() + 2);
    for (size_t e = 0; e < old->root[0].children.size(); ++e) EXPECT_EQ(entries[e], old->root[0].children[e]);
    const auto listed = tw::core::list_shortcuts(*file);
    EXPECT_EQ(listed[listed.size() - 2].launch_options, "--launch-profile day");
    EXPECT_EQ(listed.back().app_name, "TWLauncher");
    EXPECT_EQ(listed.back().launch_options, "");
  }
  // Removing the others gives the original files back, byte for byte.
  ok(host.invoke("remove_from_steam", Json{{"id", "day"}}));
  ok(host.invoke("remove_from_steam", Json{{"id", ""}}));
  for (size_t i = 0; i < std::size(kAccounts); ++i) {
    EXPECT_EQ(slurp(shortcuts_of(host.home(), kAccounts[i][0])), originals[i]) << kAccounts[i][0];
  }
  EXPECT_NE(with_all, originals[1]);
}

TEST(SteamLibraryShortcuts, AFileSteamCouldNotHaveWrittenIsNeverReplaced) {
  DevhostProcess host({"--secrets", "memory"}, [](const fs::path& home) {
    prepare_home(home);
    put(shortcuts_of(home, "22222222"), std::string("\0shortcuts\0\x01" "AppName\0cut", 22));
  });
  const std::string first = slurp(shortcuts_of(host.home(), "11111111"));
  const std::string broken = slurp(shortcuts_of(host.home(), "22222222"));
  EXPECT_EQ(error_of(host.invoke("add_to_steam", Json{{"id", "night-ops"}})),
            shortcuts_of(host.home(), "22222222").string() +
                " is not a file Steam writes: a string runs past the end at byte 20; nothing was changed");
  EXPECT_EQ(slurp(shortcuts_of(host.home(), "11111111")), first);
  EXPECT_EQ(slurp(shortcuts_of(host.home(), "22222222")), broken);
  EXPECT_EQ(ok(host.invoke("steam_shortcuts"))["unreadable"],
            Json::array({shortcuts_of(host.home(), "22222222").string()}));
  // Ids that are not stored profiles, or could not stand on Steam's command line.
  EXPECT_EQ(error_of(host.invoke("add_to_steam", Json{{"id", "nobody"}})), "Profile not found.");
  EXPECT_TRUE(error_of(host.invoke("add_to_steam", Json{{"id", "a b"}})).starts_with("Profile id \"a b\" cannot stand"));
}

TEST(SteamLibraryShortcuts, RefusedWhileSteamRunsAndAddedAroundARestart) {
  DevhostProcess host({"--secrets", "memory"}, prepare_home);
  const std::string original = slurp(shortcuts_of(host.home(), "11111111"));
  RunningSteam steam(host.home());
  EXPECT_EQ(ok(host.invoke("steam_shortcuts"))["steamRunning"], true);
  for (const char* command : {"add_to_steam", "remove_from_steam"}) {
    EXPECT_EQ(error_of(host.invoke(command, Json{{"id", "night-ops"}})),
              "Close Steam first \u2014 it rewrites its library shortcuts when it exits");
  }
  EXPECT_EQ(slurp(shortcuts_of(host.home(), "11111111")), original);

  // The running copy is this test's child: it is reaped as soon as it ends, as Steam would be.
  std::optional<int> ended;
  std::thread reaper([&] { ended = steam.wait_exit(30s); });
  const Json added = ok(host.invoke("restart_steam_and_add", Json{{"id", "night-ops"}}));
  reaper.join();
  EXPECT_EQ(added["accounts"], 2);
  // The running copy ended by itself (on -shutdown), then Steam was started again.
  EXPECT_TRUE(ended.has_value());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (slurp(host.home() / "steam-calls").find("call:\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(slurp(host.home() / "steam-calls"), "call:run\ncall:-shutdown\ncall:\n");
  const auto file = tw::core::parse_shortcuts_file(slurp(shortcuts_of(host.home(), "11111111")));
  ASSERT_TRUE(file);
  EXPECT_EQ(tw::core::list_shortcuts(*file).back().launch_options, "--launch-profile night-ops");
}
