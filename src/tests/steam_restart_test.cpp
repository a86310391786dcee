// Changing Steam's files around a restart of Steam, on the fake platform with a fake clock: the
// change waits for the last Steam process, and a Steam that never closes leaves everything as it
// was after the time limit.
#include "app/steam/steam_restart.hpp"

#include <gtest/gtest.h>

#include "fake_platform.hpp"

using namespace tw;
using namespace std::chrono_literals;
using Run = platform::FakePlatform::ProcessRun;

namespace {

struct World {
  platform::FakePlatform platform;
  std::chrono::steady_clock::time_point now{};
  int polls = 0;
  int changes = 0;
  app::SteamRestartClock clock{.now = [this] { return now; },
                               .sleep = [this](std::chrono::milliseconds d) {
                                 now += d;
                                 ++polls;
                               }};
  std::function<std::expected<void, std::string>()> change = [this]() -> std::expected<void, std::string> {
    ++changes;
    return {};
  };
};

std::vector<std::vector<std::string>> started_args(const platform::FakePlatform& p) {
  std::vector<std::vector<std::string>> out;
  for (const Run& run : p.detached_starts()) {
    EXPECT_EQ(run.program, "/steam/steam.sh");
    out.push_back(run.args);
  }
  return out;
}

}  // namespace

TEST(SteamRestart, TheChangeWaitsForSteamToCloseAndSteamStartsAgain) {
  World w;
  w.platform.set_running_executable_names({"bash", "steam", "steamwebhelper"});
  w.clock.sleep = [&w](std::chrono::milliseconds d) {
    w.now += d;
    // Steam is gone on the third look; the change must not have run before that.
    EXPECT_EQ(w.changes, 0);
    if (++w.polls == 3) w.platform.set_running_executable_names({"bash", "steamwebhelper"});
  };
  std::vector<std::string> warnings;
  EXPECT_TRUE(app::with_steam_closed(w.platform, "/steam/steam.sh", w.change, warnings, w.clock));
  EXPECT_EQ(w.changes, 1);
  EXPECT_EQ(w.polls, 3);
  EXPECT_EQ(started_args(w.platform), (std::vector<std::vector<std::string>>{{"-shutdown"}, {}}));
  EXPECT_TRUE(warnings.empty());
}

TEST(SteamRestart, ASteamThatNeverClosesChangesNothingAfterTheLimit) {
  World w;
  w.platform.set_running_executable_names({"STEAM.EXE"});
  std::vector<std::string> warnings;
  const auto done = app::with_steam_closed(w.platform, "/steam/steam.sh", w.change, warnings, w.clock);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Steam did not close within 60 s; nothing was changed");
  EXPECT_EQ(w.changes, 0);
  EXPECT_GE(w.now - std::chrono::steady_clock::time_point{}, 60s);
  EXPECT_LT(w.now - std::chrono::steady_clock::time_point{}, 61s);
  EXPECT_EQ(started_args(w.platform), (std::vector<std::vector<std::string>>{{"-shutdown"}}));
}

TEST(SteamRestart, WithoutSteamRunningOnlyTheChangeRuns) {
  World w;
  w.platform.set_running_executable_names({"steam.sh", "steamwebhelper"});
  std::vector<std::string> warnings;
  EXPECT_TRUE(app::with_steam_closed(w.platform, "/steam/steam.sh", w.change, warnings, w.clock));
  EXPECT_EQ(w.changes, 1);
  EXPECT_TRUE(w.platform.detached_starts().empty());
}
