// register_protocol and unregister_protocol over the fake platform's scheme registration,
// with the flag checked in the configuration file.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/shared_state.hpp"
#include "command_test_support.hpp"
#include "commands/protocol.hpp"
#include "fake_platform.hpp"
#include "tw/testing/temp_dir.hpp"

using namespace tw;
using platform::FakePlatform;
namespace fs = std::filesystem;

namespace {

struct ProtocolWorld {
  test::TempDir dir;
  FakePlatform* fake = nullptr;
  std::unique_ptr<test::StateFixture> fixture;
  bridge::CommandTable table;

  explicit ProtocolWorld(bool registered_before = false) {
    auto platform = std::make_unique<FakePlatform>();
    platform->config = dir.path() / "TWLauncher";
    platform->own_executable = "/opt/tw/twlauncher";
    fake = platform.get();
    app::AppConfig config;
    config.protocolRegistered = registered_before;
    fixture = std::make_unique<test::StateFixture>(std::move(platform), nullptr, config);
    commands::register_protocol(table);
  }
  bridge::CommandResult call(std::string_view name) { return fixture->call(table, name, Json()); }
  // The flag as the file on disk has it; nothing when no file was written.
  std::optional<bool> flag_on_disk() const {
    const fs::path file = dir.path() / "TWLauncher" / "config.json";
    if (!fs::exists(file)) return std::nullopt;
    return Json::parse(test::read_file(file))["protocolRegistered"].get<bool>();
  }
  bool flag_in_memory() const { return fixture->state->config.snapshot().protocolRegistered; }
};

}  // namespace

TEST(Protocol, RegisterTwiceLeavesOneRegistrationAndUnregisterRemovesIt) {
  ProtocolWorld w;
  for (const auto* command : {"register_protocol", "unregister_protocol"}) {
    ASSERT_EQ(w.table.find(command)->runs_on, bridge::RunsOn::MainThread) << command;
  }
  for (int i = 0; i < 2; ++i) {
    const auto done = w.call("register_protocol");
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(*done, true);
  }
  EXPECT_EQ(w.fake->url_schemes(), (std::map<std::string, fs::path>{{"reforger", "/opt/tw/twlauncher"},
                                                                      {"twlauncher", "/opt/tw/twlauncher"}}));
  EXPECT_EQ(w.flag_on_disk(), true);

  const auto removed = w.call("unregister_protocol");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, true);
  EXPECT_TRUE(w.fake->url_schemes().empty());
  EXPECT_EQ(w.flag_on_disk(), false);
}

TEST(Protocol, UnregisterWithNothingRegisteredSucceedsAndSavesTheFlag) {
  ProtocolWorld w(true);
  const auto removed = w.call("unregister_protocol");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(w.flag_on_disk(), false);
  EXPECT_FALSE(w.flag_in_memory());
}

TEST(Protocol, FailuresLeaveTheFlagAsItWas) {
  {
    ProtocolWorld w;
    w.fake->own_executable.reset();
    w.fake->own_executable_error = "No such file or directory";
    EXPECT_EQ(w.call("register_protocol").error(), "Cannot resolve launcher path (No such file or directory)");
    EXPECT_EQ(w.call("unregister_protocol").error(), "Cannot resolve launcher path (No such file or directory)");
    EXPECT_TRUE(w.fake->url_schemes().empty());
    EXPECT_EQ(w.flag_on_disk(), std::nullopt);
  }
  {
    ProtocolWorld w;
    w.fake->register_error = "/home/u/.config/mimeapps.list: Permission denied";
    EXPECT_EQ(w.call("register_protocol").error(),
              "Registry write blocked (/home/u/.config/mimeapps.list: Permission denied)");
    EXPECT_FALSE(w.flag_in_memory());
    EXPECT_EQ(w.flag_on_disk(), std::nullopt);
  }
  {
    ProtocolWorld w(true);
    w.fake->unregister_error = "Permission denied";
    EXPECT_EQ(w.call("unregister_protocol").error(), "Registry delete blocked (Permission denied)");
    EXPECT_TRUE(w.flag_in_memory());
    EXPECT_EQ(w.flag_on_disk(), std::nullopt);
  }
}

TEST(Protocol, ConfigurationErrorsAreTheCommandsErrors) {
  {
    ProtocolWorld w;
    // A change that throws poisons the store for good.
    (void)w.fixture->state->config.update([](app::AppConfig&) { throw std::runtime_error("boom"); });
    EXPECT_EQ(w.call("register_protocol").error(), "Config state poisoned — restart the launcher.");
    EXPECT_EQ(w.flag_on_disk(), std::nullopt);
  }
  {
    ProtocolWorld w;
    w.fake->config.reset();  // no configuration folder on this system
    EXPECT_EQ(w.call("register_protocol").error(), "No config directory available on this system.");
  }
}
