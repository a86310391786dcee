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
