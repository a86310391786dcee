// launch_game and game_status through the command table, with the fake platform recording
// detached starts and serving a process list; one launch and one status through the real back
// end.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "app/launch/launch_checks.hpp"
#include "app/launch/launch_journal.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/shared_state.hpp"
#include "command_test_support.hpp"
#include "commands/launch.hpp"
#include "fake_platform.hpp"
#include "tw/testing/temp_dir.hpp"

extern char** environ;

using namespace tw;
using platform::FakePlatform;

namespace {

struct LaunchWorld {
  FakePlatform* fake = nullptr;
  std::unique_ptr<test::StateFixture> fixture;
  bridge::CommandTable table;

  explicit LaunchWorld(app::AppConfig config = {}, std::unique_ptr<platform::Platform> real = nullptr) {
    if (!real) {
      auto platform = std::make_unique<FakePlatform>();
      fake = platform.get();
      real = std::move(platform);
    }
    fixture = std::make_unique<test::StateFixture>(std::move(real), nullptr, std::move(config));
    commands::register_launch(table);
  }
  app::SharedState& state() { return *fixture->state; }
  bridge::CommandResult launch(const Json& req) { return fixture->call(table, "launch_game", {{"req", req}}); }
  bridge::CommandResult status() { return fixture->call(table, "game_status", Json()); }
};

app::AppConfig with_steam(std::optional<std::string> steam_exe) {
  app::AppConfig config;
  config.steamExe = std::move(steam_exe);
  return config;
}

}  // namespace

TEST(LaunchGame, StartsTheConfiguredSteamDetachedWithTheArguments) {
  app::AppConfig config = with_steam("/opt/steam dir/steam.sh");
  config.libraryDir = "/mods";
  LaunchWorld w(config);
  test::TempDir home;
  w.fake->config = home.path();
  const auto result = w.launch({{"connect", "203.0.113.5:2001"},
                                {"profileId", "p1"},
                                {"serverMods", Json::array({{{"modId", "5ab1c2d3e4f50617"}}, {{"modId", "B2B2B2B2B2B2B2B2"}}})}});
  ASSERT_TRUE(result) << result.error();
  const std::vector<std::string> args{"-applaunch", "1874880", "-client", "203.0.113.5:2001", "-addons",
                                      "5AB1C2D3E4F50617,B2B2B2B2B2B2B2B2",
                                      "-addonsDir", "/mods/profiles/p1/addons", "-addonDownloadDir", "/mods/addons",
                                      "-noSplash"};
  EXPECT_EQ(result->dump(), Json({{"ok", true},
                                  {"command", "\"/opt/steam dir/steam.sh\" -applaunch 1874880 -client 203.0.113.5:2001 "
                                              "-addons 5AB1C2D3E4F50617,B2B2B2B2B2B2B2B2 -addonsDir /mods/profiles/p1/addons -addonDownloadDir "
                                              "/mods/addons -noSplash"},
                                  {"error", nullptr}})
                                .dump());
  // The launch is in the journal (no mods: nothing is linked in the profile's folder).
  const auto journal = app::LaunchJournalStore(*w.fake).load();
  ASSERT_TRUE(journal) << journal.error();
  ASSERT_EQ(journal->entries.size(), 1u);
  EXPECT_EQ(journal->entries[0].connect, "203.0.113.5:2001");
  EXPECT_EQ(journal->entries[0].profileId, "p1");
  const auto starts = w.fake->detached_starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, "/opt/steam dir/steam.sh");
  EXPECT_EQ(starts[0].args, args);
  EXPECT_TRUE(w.fake->process_runs().empty()) << "never a run that waits";
}

TEST(LaunchGame, AJournalThatCannotBeWrittenIsSaidButTheLaunchStands) {
  LaunchWorld w(with_steam("/opt/steam/steam.sh"));  // the fake has no config folder
  const auto result = w.launch({{"connect", "203.0.113.5:2001"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["ok"], true);
  EXPECT_EQ((*result)["journalError"], "No config directory available on this system.");
  EXPECT_EQ(w.fake->detached_starts().size(), 1u);
}

TEST(LaunchGame, WhichSteamExecutable) {
  app::SteamInfo detected;
  detected.steamExe = "/detected/steam.sh";
  struct Case {
    const char* name;
    std::optional<std::string> configured;
    bool slot_filled;
    std::optional<std::string> program;  // nothing: the command fails
  } cases[] = {
      {"configured wins", "/configured/steam.sh", true, "/configured/steam.sh"},
      {"an empty configured path is still the one used", "", true, ""},
      {"detected when none is configured", std::nullopt, true, "/detected/steam.sh"},
      {"neither", std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    LaunchWorld w(with_steam(c.configured));
    if (c.slot_filled) w.state().steam.set(detected);
    const auto result = w.launch(Json::object());
    const auto starts = w.fake->detached_starts();
    if (!c.program) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), "Steam not detected — set the Steam path in Settings.");
      EXPECT_TRUE(starts.empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    ASSERT_EQ(starts.size(), 1u) << c.name;
    EXPECT_EQ(starts[0].program, *c.program) << c.name;
    EXPECT_EQ((*result)["command"], "\"" + *c.program + "\" -applaunch 1874880 -noSplash") << c.name;
  }
}

TEST(LaunchGame, AStartThatFailsIsAResultNotAnError) {
  LaunchWorld w(with_steam("/nowhere/steam.sh"));
  w.fake->start_error = "No such file or directory";
  const auto result = w.launch({{"connect", "h:1"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, Json({{"ok", false},
                           {"command", "\"/nowhere/steam.sh\" -applaunch 1874880 -client h:1 -noSplash"},
                           {"error", "Steam refused to start (No such file or directory)"}}));
}

TEST(LaunchGame, ProfileParametersComeFromTheProfileNamedByTheRequest) {
  app::AppConfig config = with_steam("/s.sh");
  config.launch.extraParams = "-maxFPS 142";
  LaunchWorld w(config);
  std::vector<std::string> asked;
  const commands::ProfileParamsLookup lookup = [&](const std::string& id) -> std::optional<std::string> {
    asked.push_back(id);
    if (id == "p1") return " -world  X ";
    return std::nullopt;
  };
  const auto args_of = [&](const app::LaunchResult& result) { return result.command; };

  auto found = app::start_game(w.state(), {std::nullopt, "p1", {}}, lookup);
  ASSERT_TRUE(found);
  EXPECT_EQ(args_of(*found), "\"/s.sh\" -applaunch 1874880 -noSplash -maxFPS 142 -world X");
  auto unknown = app::start_game(w.state(), {std::nullopt, "p2", {}}, lookup);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(args_of(*unknown), "\"/s.sh\" -applaunch 1874880 -noSplash -maxFPS 142");
  auto none = app::start_game(w.state(), {std::nullopt, "", {}}, lookup);
  ASSERT_TRUE(none);
  EXPECT_EQ(asked, (std::vector<std::string>{"p1", "p2"})) << "an empty id reads no profile";
}

TEST(LaunchGame, TheCommandReadsTheProfileFromTheProfileStore) {
  test::TempDir dir;
  app::AppConfig config = with_steam("/s.sh");
  config.libraryDir = "/mods";
  LaunchWorld w(config);
  w.fake->config = dir.path() / "TWLauncher";
  app::Profile first{"p1", "Unit", "", {}, "-world Everon", "", ""};
  app::Profile twin{"p1", "Same id, later", "", {}, "-never", "", ""};
  ASSERT_TRUE(w.state().profiles.write({first, twin}));

  const auto command_of = [&](const Json& req) {
    const auto result = w.launch(req);
    EXPECT_TRUE(result) << result.error();
    return result ? (*result)["command"].get<std::string>() : std::string();
  };
  EXPECT_EQ(command_of({{"profileId", "p1"}}),
            "\"/s.sh\" -applaunch 1874880 -addonsDir /mods/profiles/p1/addons -addonDownloadDir /mods/addons "
            "-noSplash -world Everon");
  // No such profile, or a file that cannot be read: the launch goes ahead without parameters.
  EXPECT_EQ(command_of({{"profileId", "P1"}}),
            "\"/s.sh\" -applaunch 1874880 -addonsDir /mods/profiles/P1/addons -addonDownloadDir /mods/addons -noSplash");
  test::write_file(dir.path() / "TWLauncher" / "profiles.json", "[{\"id\":\"p1\",");
  EXPECT_EQ(command_of({{"profileId", "p1"}}),
            "\"/s.sh\" -applaunch 1874880 -addonsDir /mods/profiles/p1/addons -addonDownloadDir /mods/addons -noSplash");
}

// Addresses and mod ids from a join link or a server directory: only host:port and 16 hex
// digits reach Steam; anything else is refused before a start.
TEST(LaunchGame, HostileAddressesAndModIdsAreRefusedBeforeSteamStarts) {
  const std::pair<const char*, bool> connects[] = {
      {"203.0.113.5:2001", true},
      {"play.example.org:1", true},
      {"play.example.org.:65535", true},
      {"[2001:db8::5]:2001", true},
      {"[::ffff:192.0.2.1]:2001", true},
      {"-flag", false},
      {"-flag:2001", false},
      {"a b:1", false},
      {"host:0", false},
      {"host:65536", false},
      {"host:", false},
      {":2001", false},
      {"host:20 01", false},
      {"host:+2001", false},
      {"host\t:2001", false},
      {"host\n-x:2001", false},
      {"ho\x01st:2001", false},
      {"host,-x:2001", false},
      {"host:2001 -x", false},
      {"999.1.1.1:2001", false},
      {"::1:2001", false},                 // IPv6 without brackets
      {"[::1::2]:2001", false},
      {"[2001:db8::5 -x]:2001", false},
      {"host_name:2001", false},
      {"h\xC3\xA9te:2001", false},
  };
  for (const auto& [connect, accepted] : connects) {
    SCOPED_TRACE(connect);
    EXPECT_EQ(app::check_connect(connect).has_value(), accepted);
    LaunchWorld w(with_steam("/s.sh"));
    const auto result = w.launch({{"connect", connect}});
    EXPECT_EQ(result.has_value(), accepted);
    if (!accepted) {
      EXPECT_NE(result.error().find("Refused to launch: the server address must be host:port"), std::string::npos)
          << result.error();
    }
    EXPECT_EQ(w.fake->detached_starts().size(), accepted ? 1u : 0u);
  }
  const std::pair<const char*, bool> mod_ids[] = {
      {"5AB1C2D3E4F50617", true}, {"5ab1c2d3e4f50617", true}, {"5AB1C2D3E4F5061", false},
      {"5AB1C2D3E4F506178", false}, {"5AB1C2D3,4F50617", false}, {"5AB1C2D3 4F50617", false},
      {"-AB1C2D3E4F50617", false}, {"5AB1C2D3E4F5061G", false}, {"5AB1C2D3E4F5061\n", false}, {"", false},
  };
  for (const auto& [id, accepted] : mod_ids) {
    SCOPED_TRACE(id);
    LaunchWorld w(with_steam("/s.sh"));
    const auto result = w.launch({{"connect", "h:1"}, {"serverMods", Json::array({{{"modId", id}, {"name", "Mod"}}})}});
    EXPECT_EQ(result.has_value(), accepted);
    if (!accepted) {
      EXPECT_EQ(result.error(), "Refused to launch: a server mod id is not 16 hexadecimal digits (mod \"Mod\").");
    }
    EXPECT_EQ(w.fake->detached_starts().size(), accepted ? 1u : 0u);
  }
}

TEST(LaunchGame, TheBridgeRefusesAMalformedRequest) {
  LaunchWorld w(with_steam("/s.sh"));
  const auto refused = w.fixture->call(w.table, "launch_game", {{"req", {{"serverMods", "A1"}}}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("Invalid argument `req` of command `launch_game`"), std::string::npos)
      << refused.error();
  EXPECT_TRUE(w.fake->detached_starts().empty());
}

TEST(LaunchGame, AConfiguredPathThatPointsNowhereFailsToStartOnTheRealPlatform) {
  test::TempDir dir;
  LaunchWorld w(with_steam((dir.path() / "no-steam" / "steam.sh").string()), platform::make_native_platform());
  const auto result = w.launch({{"connect", "h:1"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["ok"], false);
  EXPECT_EQ((*result)["error"], "Steam refused to start (No such file or directory)");
}

TEST(GameStatus, MatchesTheGameExecutableByNameInAnyLetterCase) {
  LaunchWorld w;
  EXPECT_EQ(w.table.find("game_status")->runs_on, bridge::RunsOn::MainThread);
  struct Case {
    std::vector<std::string> names;
    const char* status;
  } cases[] = {
      {{}, "notRunning"},
      {{"systemd", "ArmaReforgerSteam.exe"}, "running"},
      {{"ARMAREFORGERSTEAM.EXE"}, "running"},
      {{"armareforgersteam.exe"}, "running"},
      {{"ArmaReforgerSte"}, "notRunning"},  // the kernel's 15-character name alone
      {{"ArmaReforgerSteam.exe.bak", "xArmaReforgerSteam.exe", "ArmaReforgerSteam"}, "notRunning"},
      {{"ArmaReforgerServer.exe"}, "notRunning"},
  };
  for (const auto& c : cases) {
    w.fake->set_running_executable_names(c.names);
    const auto status = w.status();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, c.status) << ::testing::PrintToString(c.names);
  }
}

TEST(GameStatus, SeesARealProcessByItsFirstArgument) {
  LaunchWorld w(app::AppConfig{}, platform::make_native_platform());
  // As a compatibility layer shows the game: the Windows program name as argv[0], here in
  // upper case; the kernel's own name for it is "sleep".
  std::vector<std::string> args{"bash", "-c", "exec -a 'C:\\Games\\ARMAREFORGERSTEAM.EXE' sleep 30"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, "/bin/bash", nullptr, nullptr, argv.data(), environ), 0);

  bool running = false;
  for (int i = 0; i < 1000 && !running; ++i) {  // until the exec has happened
    running = *w.status() == "running";
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(running);
  EXPECT_EQ(*w.status(), "notRunning") << "the list is taken afresh";
}
