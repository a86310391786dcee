/*
 * Drives the `get_app_state` and `save_config` commands against a shared state built over a fake
 * platform and a temporary folder. A test may first write a config file, then calls `start`, which
 * loads it and hands the result to a new `SharedState`; after that it reads through `call_get` and
 * writes through `call_save`. Replies are checked together with the file on disk, the fake's
 * secrets and the in-memory snapshot. `start` has to run before either helper, as both dereference
 * `state_`.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/config/app_state.hpp"
#include "app/shared_state.hpp"
#include "bridge/dispatcher.hpp"
#include "commands/app_state.hpp"
#include "config_test_support.hpp"
#include "tw/testing/stand_ins.hpp"

namespace tw::commands {
namespace {

namespace fs = std::filesystem;

class AppStateTest : public tw::testing::TempDirTest {
 protected:
  // Starts the process state the way start-up does: load, then hand the result over.
  void start() {
    // A new fake gets the fixture's config folder and a copy of its secrets, so calling `start`
    // twice in one test acts as a restart: only the folder and what sits in `platform_` carry
    // over.
    auto platform = std::make_unique<platform::FakePlatform>();
    platform->config = platform_.config;
    for (const auto& [name, value] : platform_.secrets()) ASSERT_TRUE(platform->store_secret(name, value));
    // Taken before the move below, which empties `platform`; from then on the shared state owns
    // the fake and this pointer only borrows it.
    fake_ = platform.get();
    // Loading reads through `*platform`, so it has to come before the pointer is moved into the
    // state.
    auto loaded = app::ConfigStore::load(*platform);
    state_ = std::make_unique<app::SharedState>(std::move(platform), nullptr, std::move(loaded.config),
                                                loaded.first_run, app::Endpoints{}, events_, tasks_);
  }

  // Calls the handler function directly, with no table or argument check in between.
  bridge::CommandResult call_get() { return bridge::to_reply(get_app_state(*state_)); }
  // Goes through the registered command instead, so the binder's checks on `config` apply before
  // anything is saved.
  bridge::CommandResult call_save(const Json& config) {
    bridge::CommandTable table;
    register_app_state(table);
    return bridge::call_now(*table.find("save_config"), *state_, {{"config", config}});
  }

  // Both are handed to the state in `start`. Being declared before `state_`, they are destroyed
  // after it.
  test::DropEvents events_;
  test::InlineTasks tasks_;
  platform::FakePlatform* fake_ = nullptr;
  std::unique_ptr<app::SharedState> state_;
};

// No file was written, so `firstRun` is true. Comparing the dumped text, not parsed values, also
// pins the names and order of the fields.
TEST_F(AppStateTest, FirstStartReportsDefaultsInFieldOrder) {
  start();
  const auto result = call_get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->dump(), R"({"config":{"gamePath":null,"steamExe":null,"libraryDir":null,"activeProfileId":null,)"
                            R"("launch":{"noSplash":true,"closeOnLaunch":false,"extraParams":""},"favorites":[],)"
                            R"("serverProfilePins":{},"protocolRegistered":false,"crashReportsOptIn":false,)"
                            R"("lampMode":false,"controllerLayout":"automatic","battlemetricsToken":null},"steam":null,"firstRun":true,)"
                            R"("version":")" TW_VERSION R"(","battlEyePresent":null})");
}

// Two Steam paths exist side by side: the one kept in the config and the one in the `steam` slot.
// Filling or emptying the slot must leave the configured one alone.
TEST_F(AppStateTest, SteamSlotIsReportedApartFromTheConfiguredPath) {
  put(file(), R"({"steamExe": "/old/steam.sh"})");
  start();
  app::SteamInfo info;
  info.steamExe = "/home/p/.steam/root/steam.sh";
  info.gameBuild = "1234567";
  state_->steam.set(info);
  auto result = call_get();
  ASSERT_TRUE(result);
  EXPECT_FALSE((*result)["firstRun"].get<bool>());
  EXPECT_EQ((*result)["steam"], app::to_json(info));

  state_->steam.set(std::nullopt);  // a later detection found nothing
  result = call_get();
  ASSERT_TRUE(result);
  EXPECT_TRUE((*result)["steam"].is_null());
  EXPECT_EQ((*result)["config"]["steamExe"], "/old/steam.sh");
}

TEST_F(AppStateTest, BattlEyeRowReportsTheGameFolderOnDisk) {
  const fs::path configured = dir() / "configured";
  const fs::path detected = dir() / "detected";
  fs::create_directories(configured / "BattlEye");
  fs::create_directories(detected);
  // A plain file of the right name must not count, so the detected folder answers false where a
  // bare existence check would say true.
  put(detected / "BattlEye", "a file, not the folder");
  start();
  const auto present = [&] { return (*call_get())["battlEyePresent"]; };

  EXPECT_TRUE(present().is_null()) << "no game folder known";

  app::SteamInfo info;
  info.steamExe = "/s/steam.sh";
  info.gamePath = detected.string();
  state_->steam.set(info);
  EXPECT_EQ(present(), false) << "the detected folder is used while none is configured";

  ASSERT_TRUE(call_save({{"gamePath", configured.string()}}));
  EXPECT_EQ(present(), true) << "the configured folder wins over the detected one";

  fs::remove_all(configured / "BattlEye");
  EXPECT_EQ(present(), false) << "read afresh on every call";

  // A configured folder that does not exist gives false, not null; null is kept for the case where
  // no folder is known at all.
  ASSERT_TRUE(call_save({{"gamePath", (dir() / "gone").string()}}));
  EXPECT_EQ(present(), false);
}

// The save names only `gamePath`, and the rest falls back to defaults instead of merging with the
// old record: `lampMode` goes from true to false, `noSplash` from false to true, and `favorites`
// becomes empty.
TEST_F(AppStateTest, SaveReplacesTheWholeRecordAndWritesIt) {
  put(file(), R"({"lampMode": true, "favorites": ["1"], "launch": {"noSplash": false}})");
  start();
  const auto saved = call_save({{"gamePath", "/games/AR"}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->is_null());

  app::AppConfig expected;
  expected.gamePath = "/games/AR";
  EXPECT_EQ(state_->config.snapshot(), expected);
  EXPECT_EQ(app::ConfigStore::load(*fake_).config, expected);
  // A finished save leaves no temporary file behind.
  EXPECT_FALSE(fs::exists(tmp_file()));
  // The flag keeps its start-up value after the first successful write.
  EXPECT_FALSE((*call_get())["firstRun"].get<bool>());
}

// No file exists at start here, so the flag is true, and creating the file later does not turn it
// off.
TEST_F(AppStateTest, FirstRunStaysTrueAfterSaving) {
  start();
  ASSERT_TRUE(call_save(Json::object()));
  ASSERT_TRUE(fs::exists(file()));
  EXPECT_TRUE((*call_get())["firstRun"].get<bool>());
}

TEST_F(AppStateTest, TokenTravelsOnTheBridgeButNotInTheFile) {
  start();
  ASSERT_TRUE(call_save({{"battlemetricsToken", "bm-abc"}, {"lampMode", true}}));
  EXPECT_EQ((*call_get())["config"]["battlemetricsToken"], "bm-abc");
  EXPECT_EQ(get(file()).find("bm-abc"), std::string::npos);
  EXPECT_EQ(fake_->secrets().at("battlemetricsToken"), "bm-abc");

  // Restart with the same folder and the same credential store.
  ASSERT_TRUE(platform_.store_secret("battlemetricsToken", fake_->secrets().at("battlemetricsToken")));
  start();
  EXPECT_EQ((*call_get())["config"]["battlemetricsToken"], "bm-abc");
}

TEST_F(AppStateTest, FailedWriteKeepsTheNewValuesInMemory) {
  start();
  // Taken away only after `start`, so the load succeeds and just the write fails. The command
  // reports the error, yet the new value stays readable.
  fake_->config.reset();
  const auto saved = call_save({{"libraryDir", "/lib"}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "No config directory available on this system.");
  EXPECT_EQ((*call_get())["config"]["libraryDir"], "/lib");
}

TEST_F(AppStateTest, PoisonedStateRefusesToSaveAndShowsDefaults) {
  put(file(), R"({"lampMode": true})");
  start();
  // An exception inside an update poisons the config: later saves are refused and the file keeps
  // its old text, while reads still answer, with defaults in place of the loaded `lampMode`.
  ASSERT_FALSE(state_->config.update([](app::AppConfig&) { throw std::logic_error("boom"); }));

  const auto saved = call_save({{"gamePath", "/x"}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Config state poisoned — restart the launcher.");
  EXPECT_EQ(get(file()), R"({"lampMode": true})");
  EXPECT_EQ((*call_get())["config"], app::to_json(app::AppConfig{}));
}

TEST_F(AppStateTest, RegisteredCommandsRunOnTheMainThreadAndCheckTheConfig) {
  bridge::CommandTable table;
  register_app_state(table);

  const auto* get = table.find("get_app_state");
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get->runs_on, bridge::RunsOn::MainThread);
  EXPECT_TRUE(get->args.empty());

  const auto* save = table.find("save_config");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->runs_on, bridge::RunsOn::MainThread);
  ASSERT_EQ(save->args.size(), 1u);
  EXPECT_EQ(save->args[0].name, "config");
  EXPECT_EQ(save->args[0].kind, bridge::ArgKind::Object);
  // The bridge reads the configuration before the handler runs; its refusals name the argument.
  const auto read = [&](const char* config) { return save->bind(Json{{"config", Json::parse(config)}}); };
  const std::string refusal = "Invalid argument `config` of command `save_config`: ";
  // Unknown keys are let through, while a known key with the wrong type, such as null for the
  // `favorites` list, is refused.
  EXPECT_TRUE(read(R"({"gamePath": "/g", "unknown": 1})"));
  const auto refused = read(R"({"favorites": null})");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with(refusal)) << refused.error();
  EXPECT_NE(refused.error().find("`favorites`"), std::string::npos);
  // Kept folders are absolute; empty still means unset.
  const std::pair<const char*, const char*> relative[] = {
      {R"({"libraryDir": "relative/lib"})", "Library folder must be an absolute path: relative/lib"},
      {R"({"gamePath": "Games\\Arma"})", "Game install folder must be an absolute path: Games\\Arma"},
      {R"({"steamExe": "steam.sh"})", "Steam executable must be an absolute path: steam.sh"},
  };
  for (const auto& [config, message] : relative) {
    const auto answer = read(config);
    ASSERT_FALSE(answer) << config;
    EXPECT_EQ(answer.error(), refusal + message);
  }
  // Empty and null both pass the absolute-path rule that refuses `relative/lib` above.
  EXPECT_TRUE(read(R"({"libraryDir": "", "gamePath": null, "steamExe": "/usr/bin/steam"})"));

  // The registered handlers are the ones tested above.
  start();
  ASSERT_TRUE(bridge::call_now(*save, *state_, {{"config", {{"lampMode", true}}}}));
  const auto state = bridge::call_now(*get, *state_, Json::object());
  ASSERT_TRUE(state);
  EXPECT_TRUE((*state)["config"]["lampMode"].get<bool>());
}

}  // namespace
}  // namespace tw::commands
