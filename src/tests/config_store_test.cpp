#include <gtest/gtest.h>

#include <random>

#include "app/config/config_store.hpp"
#include "config_test_support.hpp"
#include "tw/core/strict_json.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;
using tw::testing::ConfigStoreTest;
using tw::testing::full_config;
using tw::testing::kDefaultsText;

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(ConfigStoreTest, NoFileGivesExactDefaultsAndFirstRun) {
  const auto loaded = load();
  EXPECT_TRUE(loaded.first_run);
  EXPECT_EQ(to_json(loaded.config).dump(2) + "\n", kDefaultsText);

  platform_.config.reset();  // no configuration folder on this system at all
  const auto none = load();
  EXPECT_TRUE(none.first_run);
  EXPECT_EQ(none.config, AppConfig{});
}

TEST_F(ConfigStoreTest, EmptyObjectGivesDefaultsWithoutFirstRun) {
  put(file(), "{}");
  const auto loaded = load();
  EXPECT_FALSE(loaded.first_run);
  EXPECT_EQ(loaded.config, AppConfig{});
}

TEST_F(ConfigStoreTest, PartialLaunchKeepsOtherLaunchDefaults) {
  put(file(), R"({"launch": {"closeOnLaunch": true}})");
  const auto loaded = load();
  EXPECT_TRUE(loaded.config.launch.noSplash);
  EXPECT_TRUE(loaded.config.launch.closeOnLaunch);
  EXPECT_EQ(loaded.config.launch.extraParams, "");
}

TEST_F(ConfigStoreTest, EveryFieldIsRead) {
  AppConfig expected = full_config();
  expected.libraryDir = "/data/library";
  expected.crashReportsOptIn = true;
  put(file(), to_json(expected).dump());
  EXPECT_EQ(load().config, expected);
}

TEST_F(ConfigStoreTest, UnreadableFilesGiveDefaultsAndStayOnDisk) {
  const std::string cases[] = {
      R"({"favorites": null})",
      "\xEF\xBB\xBF{}",
      R"({} {})",
      R"({"lampMode": true} x)",
      R"({"gamePath": "/a", "gamePath": "/b"})",
      R"({"launch": {"noSplash": true, "noSplash": false}})",
      R"({"gamePath": 1})",
      R"({"launch": null})",
      R"({"launch": {"extraParams": null}})",
      R"({"lampMode": "true"})",
      R"({"favorites": ["1", 2]})",
      R"({"serverProfilePins": {"1": null}})",
      R"({"serverProfilePins": []})",
      R"(["not", "an", "object"])",
      "",
      "   ",
      std::string("{\"gamePath\": \"a\0b\"}", 19),
      "{\"gamePath\": \"\xFF\xFE\"}",
      "{\"gamePath\": \"\xC0\xAF\"}",
      R"({"gamePath": "\ud800"})",
      R"({"lampMode": true,})",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    put(file(), text);
    const auto loaded = load();
    EXPECT_FALSE(loaded.first_run);
    EXPECT_EQ(loaded.config, AppConfig{});
    EXPECT_EQ(get(file()), text);
  }
}

TEST_F(ConfigStoreTest, ConfigFileThatIsAFolderGivesDefaultsWithoutFirstRun) {
  fs::create_directories(file());
  const auto loaded = load();
  EXPECT_FALSE(loaded.first_run);
  EXPECT_EQ(loaded.config, AppConfig{});
}

TEST_F(ConfigStoreTest, BrokenFileIsReplacedByTheNextWrite) {
  put(file(), R"({"favorites": null, "lampMode": true})");
  ConfigStore store(platform_, load().config);
  ASSERT_TRUE(store.write());
  EXPECT_EQ(get(file()), kDefaultsText);
}

TEST_F(ConfigStoreTest, UnknownKeysAreDroppedByTheNextWrite) {
  put(file(), R"({"theme": "dark", "lampMode": true})");
  ConfigStore store(platform_, load().config);
  ASSERT_TRUE(store.write());
  const std::string text = get(file());
  EXPECT_EQ(text.find("theme"), std::string::npos);
  EXPECT_NE(text.find("\"lampMode\": true"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Reading rules, shared with save_config

TEST(AppConfigJson, WrongTypesAreErrorsNamingTheField) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"steamExe": false})", "`steamExe`"},
      {R"({"launch": "fast"})", "`launch`"},
      {R"({"launch": {"noSplash": "yes"}})", "`noSplash` in `launch`"},
      {R"({"launch": {"extraParams": 3}})", "`extraParams` in `launch`"},
      {R"({"favorites": {}})", "`favorites`"},
      {R"({"favorites": ["a", null]})", "`favorites[1]`"},
      {R"({"serverProfilePins": {"srv": 7}})", "`srv` in `serverProfilePins`"},
      {R"({"protocolRegistered": null})", "`protocolRegistered`"},
      {R"({"battlemetricsToken": 12})", "`battlemetricsToken`"},
      {R"({"controllerLayout": true})", "`controllerLayout`"},
  };
  for (const auto& [text, field] : cases) {
    SCOPED_TRACE(text);
    const auto parsed = app_config_from_json(Json::parse(text));
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find(field), std::string::npos) << parsed.error();
  }
  EXPECT_FALSE(app_config_from_json(Json(nullptr)));
  EXPECT_FALSE(app_config_from_json(Json::array()));
}

TEST(AppConfigJson, NullableFieldsAcceptNullAndRecordsRoundTrip) {
  const auto parsed = app_config_from_json(Json::parse(
      R"({"gamePath": null, "steamExe": null, "libraryDir": null, "activeProfileId": null,
          "battlemetricsToken": null, "extra": [1, 2]})"));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, AppConfig{});

  AppConfig c = full_config();
  c.battlemetricsToken = "tok";
  const auto back = app_config_from_json(to_json(c));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, c);
  EXPECT_EQ(to_json(c)["battlemetricsToken"], "tok");  // the bridge carries the text
}

TEST(AppConfigJson, ControllerLayoutReadsItsThreeValuesAndAnUnknownOneAsAutomatic) {
  const std::pair<const char*, ControllerLayout> cases[] = {
      {"automatic", ControllerLayout::Automatic},
      {"on", ControllerLayout::On},
      {"off", ControllerLayout::Off},
      {"sideways", ControllerLayout::Automatic},  // a newer version's value: the file still loads
      {"On", ControllerLayout::Automatic},
  };
  for (const auto& [text, layout] : cases) {
    SCOPED_TRACE(text);
    const auto parsed = app_config_from_json(Json{{"controllerLayout", text}, {"lampMode", true}});
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->controllerLayout, layout);
    EXPECT_TRUE(parsed->lampMode);
  }
  AppConfig on;
  on.controllerLayout = ControllerLayout::On;
  EXPECT_EQ(to_json(on)["controllerLayout"], "on");
}

// ---------------------------------------------------------------------------------------------
// Hostile file contents

TEST_F(ConfigStoreTest, HostileFilesLoadAsDefaultsAndStayUntouched) {
  std::mt19937 rng(20240611);
  std::string garbage(10 * 1024 * 1024, '\0');
  for (auto& c : garbage) c = static_cast<char>(rng());
  const std::string cases[] = {
      std::string(200000, '[') + std::string(200000, ']'),
      [] {
        std::string s;
        for (int i = 0; i < 50000; ++i) s += "{\"launch\":";
        return s + "1" + std::string(50000, '}');
      }(),
      std::string(4096, '\0'),
      "{\"gamePath\": \"" + std::string(1000, '\x80') + "\"}",
      garbage,
      "{" + std::string(10 * 1024 * 1024, ' '),
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    put(file(), text);
    const auto loaded = load();
    EXPECT_FALSE(loaded.first_run);
    EXPECT_EQ(loaded.config, AppConfig{});
    EXPECT_TRUE(get(file()) == text);  // not EXPECT_EQ: a failure would print megabytes
  }
}

TEST_F(ConfigStoreTest, MutatedFilesLoadAsTheirRecordOrAsDefaults) {
  const std::string valid = to_json(full_config()).dump(2);
  std::mt19937 rng(7);
  for (int i = 0; i < 400; ++i) {
    std::string text = valid;
    const int flips = 1 + static_cast<int>(rng() % 3);
    for (int f = 0; f < flips; ++f) text[rng() % text.size()] = static_cast<char>(rng());
    put(file(), text);
    const auto loaded = load();
    ASSERT_EQ(get(file()), text);
    AppConfig expected;  // the defaults unless the mutated text is still a valid record
    if (const auto parsed = core::json::parse_strict(text)) {
      if (auto record = app_config_from_json(*parsed)) expected = std::move(*record);
    }
    ASSERT_EQ(loaded.config, expected) << text;
  }
}

}  // namespace
}  // namespace tw::app
