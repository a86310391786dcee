#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "app/config/config_store.hpp"
#include "config_test_support.hpp"
#include "tw/core/strict_json.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;
using tw::testing::ConfigStoreTest;
using tw::testing::full_config;
using tw::testing::kDefaultsText;
using tw::testing::TempDirTest;

// No file in the configuration folder may ever hold the token's text.
void expect_token_in_no_file(const fs::path& dir, const std::string& token) {
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(TempDirTest::get(entry.path()).find(token), std::string::npos) << entry.path();
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST_F(ConfigStoreTest, WriteProducesTheExactTextAndLeavesNoTemporaryFile) {
  AppConfig c = full_config();
  c.battlemetricsToken = "secret-token";
  ConfigStore store(platform_, c);
  ASSERT_TRUE(store.write());
  EXPECT_EQ(get(file()), R"({
  "gamePath": "/games/Arma Reforger",
  "steamExe": "/home/p/.steam/root/steam.sh",
  "libraryDir": null,
  "activeProfileId": "3f1c2a4e-0000-4000-8000-000000000001",
  "launch": {
    "noSplash": false,
    "closeOnLaunch": true,
    "extraParams": "-maxFPS 60"
  },
  "favorites": [
    "456",
    "123"
  ],
  "serverProfilePins": {
    "123": "prof-a"
  },
  "protocolRegistered": true,
  "crashReportsOptIn": false,
  "lampMode": true,
  "controllerLayout": "off",
  "battlemetricsToken": null
}
)");
  EXPECT_FALSE(fs::exists(tmp_file()));
  EXPECT_EQ(store.snapshot().battlemetricsToken, "secret-token");  // memory keeps the text
}

TEST_F(ConfigStoreTest, WriteCreatesMissingParentFolders) {
  platform_.config = root_ / "a" / "b" / "TWLauncher";
  ConfigStore store(platform_, AppConfig{});
  ASSERT_TRUE(store.write());
  EXPECT_EQ(get(root_ / "a" / "b" / "TWLauncher" / "config.json"), kDefaultsText);
}

TEST_F(ConfigStoreTest, UpdateChangesOnlyMemoryUntilWritten) {
  ConfigStore store(platform_, AppConfig{});
  ASSERT_TRUE(store.update([](AppConfig& c) { c.libraryDir = "/lib"; }));
  EXPECT_EQ(store.snapshot().libraryDir, "/lib");
  EXPECT_FALSE(fs::exists(file()));
  ASSERT_TRUE(store.write());
  EXPECT_EQ(load().config.libraryDir, "/lib");
}

TEST_F(ConfigStoreTest, WriteFailuresReportTheirCauseAndKeepTheOldFile) {
  const std::string old_text = R"({"lampMode": true})";
  const std::string is_dir = std::make_error_code(std::errc::is_a_directory).message();
  const std::string not_dir = std::make_error_code(std::errc::not_a_directory).message();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string message;
  };
  const Case cases[] = {
      {"no folder", [&] { platform_.config.reset(); }, "No config directory available on this system."},
      {"folder blocked by a file",
       [&] {
         put(root_ / "blocker", "x");
         platform_.config = root_ / "blocker" / "TWLauncher";
       },
       "Could not create config directory: " + not_dir},
      {"temporary file is a folder", [&] { fs::create_directories(tmp_file() / "inside"); },
       "Could not write config: " + is_dir},
      {"config.json is a folder",
       [&] {
         fs::remove(file());
         fs::create_directories(file() / "inside");
       },
       "Could not replace config: " + is_dir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    platform_.config = dir();
    put(file(), old_text);
    c.arrange();
    ConfigStore store(platform_, full_config());
    const auto written = store.write();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.message);
    if (fs::is_regular_file(file())) {
      EXPECT_EQ(get(file()), old_text);
    } else {
      EXPECT_FALSE(fs::exists(tmp_file()));  // removed after the failed rename
      EXPECT_TRUE(fs::exists(file() / "inside"));
    }
  }
}

TEST_F(ConfigStoreTest, UnserialisableTextFailsWithoutTouchingTheFile) {
  put(file(), "{}");
  AppConfig c;
  c.gamePath = std::string("/games/\xFF");  // not UTF-8: JSON cannot carry it
  ConfigStore store(platform_, c);
  const auto written = store.write();
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Config serialization failed: ")) << written.error();
  EXPECT_GT(written.error().size(), std::string("Config serialization failed: ").size());
  EXPECT_EQ(get(file()), "{}");
  EXPECT_FALSE(fs::exists(tmp_file()));
}

// ---------------------------------------------------------------------------------------------
// The token and the credential store


TEST_F(ConfigStoreTest, TokenLivesInTheCredentialStoreAndComesBackAfterRestart) {
  {
    ConfigStore store(platform_, AppConfig{});
    ASSERT_TRUE(store.update([](AppConfig& c) { c.battlemetricsToken = "bm-token-1"; }));
    ASSERT_TRUE(store.write());
  }
  EXPECT_EQ(platform_.secrets().at("battlemetricsToken"), "bm-token-1");
  expect_token_in_no_file(dir(), "bm-token-1");
  EXPECT_NE(get(file()).find("\"battlemetricsToken\": null"), std::string::npos);

  const auto restarted = load();
  EXPECT_EQ(restarted.config.battlemetricsToken, "bm-token-1");

  ConfigStore store(platform_, restarted.config);
  ASSERT_TRUE(store.update([](AppConfig& c) { c.battlemetricsToken.reset(); }));
  ASSERT_TRUE(store.write());
  EXPECT_FALSE(platform_.secrets().contains("battlemetricsToken"));
  EXPECT_EQ(load().config.battlemetricsToken, std::nullopt);
}

TEST_F(ConfigStoreTest, EmptyTokenRemovesTheStoredEntry) {
  ASSERT_TRUE(platform_.store_secret("battlemetricsToken", "old"));
  ConfigStore store(platform_, AppConfig{});
  ASSERT_TRUE(store.update([](AppConfig& c) { c.battlemetricsToken = ""; }));
  ASSERT_TRUE(store.write());
  EXPECT_FALSE(platform_.secrets().contains("battlemetricsToken"));
}

TEST_F(ConfigStoreTest, TokenInAnOlderFileMovesToTheStoreAtStart) {
  ASSERT_TRUE(platform_.store_secret("battlemetricsToken", "from-store"));
  put(file(), R"({"battlemetricsToken": "from-file", "lampMode": true})");
  const auto loaded = load();
  EXPECT_EQ(loaded.config.battlemetricsToken, "from-file");
  // Loading alone, with no later write, has moved it.
  EXPECT_EQ(platform_.secrets().at("battlemetricsToken"), "from-file");
  expect_token_in_no_file(dir(), "from-file");
  EXPECT_NE(get(file()).find("\"lampMode\": true"), std::string::npos);
  EXPECT_EQ(load().config.battlemetricsToken, "from-file");

  // With no credential store to take it, the file keeps the only copy.
  platform_.secrets_error = "no service";
  put(file(), R"({"battlemetricsToken": "only-here"})");
  EXPECT_EQ(load().config.battlemetricsToken, "only-here");
  EXPECT_EQ(get(file()), R"({"battlemetricsToken": "only-here"})");
}

TEST_F(ConfigStoreTest, EmptyTokenInTheFileFallsBackToTheStore) {
  ASSERT_TRUE(platform_.store_secret("battlemetricsToken", "from-store"));
  put(file(), R"({"battlemetricsToken": ""})");
  EXPECT_EQ(load().config.battlemetricsToken, "from-store");
  put(file(), "not json");
  EXPECT_EQ(load().config.battlemetricsToken, "from-store");
}

TEST_F(ConfigStoreTest, UnreachableCredentialStore) {
  platform_.secrets_error = "no service";
  EXPECT_EQ(load().config.battlemetricsToken, std::nullopt);  // loading never fails

  // A new token cannot be kept safe: the write reports it, the other settings still reach the
  // file, the token never does.
  put(file(), "{}");
  ConfigStore with_token(platform_, AppConfig{});
  ASSERT_TRUE(with_token.update([](AppConfig& c) {
    c.battlemetricsToken = "bm-secret";
    c.lampMode = true;
  }));
  const auto failed = with_token.write();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Could not store the BattleMetrics token (no service)");
  EXPECT_NE(get(file()).find("\"lampMode\": true"), std::string::npos);
  EXPECT_NE(get(file()).find("\"battlemetricsToken\": null"), std::string::npos);
  expect_token_in_no_file(dir(), "bm-secret");
  EXPECT_EQ(with_token.snapshot().battlemetricsToken, "bm-secret");  // still usable this session

  // Without any token there is nothing to remove: an unreachable store is no failure.
  ConfigStore without_token(platform_, AppConfig{});
  ASSERT_TRUE(without_token.write());
  EXPECT_EQ(get(file()), kDefaultsText);

  // A token the player clears must not silently survive in the store.
  platform_.secrets_error.reset();
  ASSERT_TRUE(platform_.store_secret("battlemetricsToken", "bm-old"));
  AppConfig had_token;
  had_token.battlemetricsToken = "bm-old";
  ConfigStore clearing(platform_, had_token);
  ASSERT_TRUE(clearing.update([](AppConfig& c) {
    c.battlemetricsToken.reset();
    c.gamePath = "/after/clearing";
  }));
  platform_.secrets_error = "no service";
  const auto cleared = clearing.write();
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error(), "Could not remove the BattleMetrics token (no service)");
  EXPECT_NE(get(file()).find("/after/clearing"), std::string::npos);

  platform_.secrets_error.reset();  // the store is back: the next write removes the entry
  ASSERT_TRUE(clearing.write());
  EXPECT_FALSE(platform_.secrets().contains("battlemetricsToken"));
  EXPECT_EQ(load().config.battlemetricsToken, std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Poisoned lock

TEST_F(ConfigStoreTest, ThrowingUpdatePoisonsTheStore) {
  ConfigStore store(platform_, full_config());
  ASSERT_TRUE(store.write());
  const std::string before = get(file());

  const auto failed = store.update([](AppConfig& c) {
    c.gamePath = "/half/changed";
    throw std::runtime_error("handler failed");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Config state poisoned — restart the launcher.");
  EXPECT_TRUE(store.poisoned());
  EXPECT_EQ(store.snapshot(), AppConfig{});

  bool ran = false;
  const auto refused = store.update([&](AppConfig&) { ran = true; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kPoisonedMessage);
  EXPECT_FALSE(ran);

  const auto write = store.write();
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error(), kPoisonedMessage);
  EXPECT_EQ(get(file()), before);
}

// ---------------------------------------------------------------------------------------------
// Concurrency

TEST_F(ConfigStoreTest, OverlappingWritesEndWithTheLastSnapshot) {
  ConfigStore store(platform_, AppConfig{});
  constexpr int kThreads = 4, kRounds = 40;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        const auto changed = store.update([&](AppConfig& c) {
          c.favorites.push_back(std::to_string(t) + "-" + std::to_string(r));
          c.serverProfilePins[std::to_string(t)] = std::to_string(r);
          c.launch.extraParams.assign(static_cast<size_t>(r % 7) * 300, 'x');
        });
        if (!changed || !store.write()) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);

  const auto on_disk = core::json::parse_strict(get(file()));
  ASSERT_TRUE(on_disk) << on_disk.error();
  const auto record = app_config_from_json(*on_disk);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(*record, store.snapshot());
  EXPECT_EQ(record->favorites.size(), static_cast<size_t>(kThreads * kRounds));
  EXPECT_FALSE(fs::exists(tmp_file()));
}


}  // namespace
}  // namespace tw::app
