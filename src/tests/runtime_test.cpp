// The one assembly of the native side that the window, the browser window and the devhost all
// start from: its commands answer with the state it prepared, and it has an updater exactly when
// the options ask for one and there is a file to replace.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>

#include "app/version.hpp"
#include "bridge/executor.hpp"
#include "command_test_support.hpp"
#include "fake_platform.hpp"
#include "app/profiles/profiles_store.hpp"
#include "mods_fixture.hpp"
#include "runtime/profile_launch.hpp"
#include "runtime/runtime.hpp"

namespace tw::runtime {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<platform::FakePlatform> fake_platform(std::optional<fs::path> own_executable) {
  auto fake = std::make_unique<platform::FakePlatform>();
  fake->own_executable = std::move(own_executable);
  return fake;
}

TEST(Runtime, CommandsAnswerWithThePreparedState) {
  test::DropEvents events;
  bridge::SerialExecutor main_thread;
  Runtime launcher(prepare(fake_platform(std::nullopt)), {}, events, main_thread);

  std::promise<bridge::CommandResult> answered;
  launcher.dispatcher().invoke("get_app_state", Json::object(),
                               [&answered](bridge::CommandResult result) { answered.set_value(std::move(result)); });
  const bridge::CommandResult result = answered.get_future().get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["version"], app::kAppVersion);
  EXPECT_EQ((*result)["firstRun"], true);
  EXPECT_EQ((*result)["steam"], nullptr);
}

// A shortcut's launch is answered from the commands' records: a start Steam refused and an
// activation that cannot run reach the caller with the profile named; a good start is announced.
TEST(Runtime, ProfileLaunchAnswersFromTheLaunchRecord) {
  const auto world = [](bool with_library) {
    auto w = std::make_unique<test::ModsWorld>(with_library);
    EXPECT_TRUE(w->state->profiles.write({{.id = "p", .name = "P"}}));
    EXPECT_TRUE(w->state->config.update([](app::AppConfig& c) { c.steamExe = "/usr/bin/steam"; }));
    return w;
  };
  const auto launch = [](test::ModsWorld& w) {
    std::promise<std::expected<void, std::string>> done;
    launch_profile(*w.state, "p", [&done](std::expected<void, std::string> r) { done.set_value(std::move(r)); });
    return done.get_future().get();
  };
  const auto launched_events = [](test::ModsWorld& w) {
    int n = 0;
    for (const auto& [name, payload] : w.events.events()) n += name == "game-launched" && payload["profileId"] == "p";
    return n;
  };

  auto good = world(true);
  const auto started = launch(*good);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(good->platform().detached_starts().size(), 1u);
  EXPECT_EQ(launched_events(*good), 1);

  auto refused = world(true);
  refused->platform().start_error = "no such file";
  EXPECT_EQ(launch(*refused).error(), "Cannot start the profile \"p\": Steam refused to start (no such file)");
  EXPECT_EQ(launched_events(*refused), 0);

  auto no_library = world(false);
  EXPECT_EQ(launch(*no_library).error(),
            "Cannot start the profile \"p\": Set a mod library directory first (Settings → Library).");
  EXPECT_TRUE(no_library->platform().detached_starts().empty());
}

TEST(Runtime, HasAnUpdaterWhenAskedAndAFileCanBeReplaced) {
  const fs::path own = "/opt/twlauncher/twlauncher";
  struct Case {
    const char* name;
    std::optional<UpdateOptions> updates;
    std::optional<fs::path> own_executable;
    bool has_updater;
  };
  const Case cases[] = {
      {"not asked for", std::nullopt, own, false},
      {"the program's own file", UpdateOptions{}, own, true},
      {"a file the options name", UpdateOptions{.executable = fs::path("/tmp/target")}, std::nullopt, true},
      {"no file to replace", UpdateOptions{}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    test::DropEvents events;
    bridge::SerialExecutor main_thread;
    Runtime launcher(prepare(fake_platform(c.own_executable)), {.updates = c.updates}, events, main_thread);
    EXPECT_EQ(launcher.updates() != nullptr, c.has_updater) << c.name;
  }
}

}  // namespace
}  // namespace tw::runtime
