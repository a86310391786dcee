#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <set>
#include <thread>

#include "app/profiles/profiles_store.hpp"
#include "command_test_support.hpp"
#include "commands/presets_cmd.hpp"
#include "commands/profiles.hpp"
#include "fake_platform.hpp"
#include "profile_shapes.hpp"
#include "tw/core/share_code.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

using test::is_utc_stamp;
using test::is_uuid_v4;

class ProfilesStoreTest : public ::testing::Test {
 protected:
  ProfilesStoreTest() {
    auto platform = std::make_unique<platform::FakePlatform>();
    platform->config = config_dir();
    world_ = std::make_unique<test::StateFixture>(std::move(platform));
    commands::register_profiles(table_);
  }

  fs::path config_dir() const { return tmp_.path() / "cfg" / "TWLauncher"; }
  fs::path file() const { return config_dir() / "profiles.json"; }
  SharedState& state() { return *world_->state; }
  platform::FakePlatform& fake() { return static_cast<platform::FakePlatform&>(*state().platform); }

  bridge::CommandResult call(std::string_view name, const Json& args = Json::object()) {
    return world_->call(table_, name, args);
  }
  Json save(const Json& profile) {
    auto r = call("save_profile", {{"profile", profile}});
    EXPECT_TRUE(r) << r.error();
    return r ? *r : Json();
  }

  test::TempDir tmp_;
  std::unique_ptr<test::StateFixture> world_;
  bridge::CommandTable table_;
};

TEST(ProfileIdentity, TimeStampsCarryOnlyTheFractionDigitsTheyNeed) {
  const auto base = sys_days{2026y / June / 3} + 21h + 4min;
  const std::pair<nanoseconds, const char*> cases[] = {
      {0ns, "2026-06-03T21:04:00+00:00"},
      {123ms, "2026-06-03T21:04:00.123+00:00"},
      {120ms, "2026-06-03T21:04:00.120+00:00"},
      {123456us, "2026-06-03T21:04:00.123456+00:00"},
      {123456700ns, "2026-06-03T21:04:00.123456700+00:00"},
      {59s + 999999999ns, "2026-06-03T21:04:59.999999999+00:00"},
  };
  for (const auto& [offset, text] : cases) {
    EXPECT_EQ(format_rfc3339_utc(system_clock::time_point(duration_cast<system_clock::duration>(base.time_since_epoch() + offset))), text);
  }
  EXPECT_EQ(format_rfc3339_utc(system_clock::time_point(sys_days{1999y / December / 31} + 23h + 59min + 59s)),
            "1999-12-31T23:59:59+00:00");
}

TEST(ProfileIdentity, NewIdsAreLowerCaseVersion4Uuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto id = new_profile_id();
    ASSERT_TRUE(id) << id.error();
    EXPECT_TRUE(is_uuid_v4(*id)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST_F(ProfilesStoreTest, FirstSaveCreatesTheFolderAndWritesPrettyRecordsInKeyOrder) {
  EXPECT_EQ(call("get_profiles")->dump(), "[]");
  ASSERT_FALSE(fs::exists(config_dir()));

  const Json list = save({{"id", "prof-1"},
                          {"name", "Unit"},
                          {"mods", {{{"guid", "595F2BF2F44836FB"}, {"name", "RHS"}}, {{"guid", "AB"}, {"name", "X"}, {"version", "1.2.0"}}}},
                          {"createdAt", "2026-01-01T00:00:00.000Z"}});
  ASSERT_EQ(list.size(), 1u);
  const std::string stamp = list[0]["updatedAt"];
  EXPECT_TRUE(is_utc_stamp(stamp)) << stamp;
  EXPECT_EQ(test::read_file(file()), R"([
  {
    "id": "prof-1",
    "name": "Unit",
    "description": "",
    "mods": [
      {
        "guid": "595F2BF2F44836FB",
        "name": "RHS",
        "version": null
      },
      {
        "guid": "AB",
        "name": "X",
        "version": "1.2.0"
      }
    ],
    "extraParams": "",
    "createdAt": "2026-01-01T00:00:00.000Z",
    "updatedAt": ")" + stamp + R"("
  }
]
)");
  EXPECT_FALSE(fs::exists(config_dir() / "profiles.json.tmp"));
  EXPECT_EQ(*call("get_profiles"), list);
}

TEST_F(ProfilesStoreTest, DamagedFilesReadAsEmpty) {
  const char* texts[] = {
      "{}",
      R"([{"id":"a","name":"A"})",                            // cut short
      R"([{"id":"a","name":"A"}] x)",                         // trailing text
      R"([{"name":"A"}])",                                    // no id
      R"([{"id":"a"}])",                                      // no name
      R"([{"id":"a","name":"A","description":null}])",        // wrong type
      R"([{"id":"a","name":"A","name":"B"}])",                // duplicate key
      R"([{"id":"a","name":"A","mods":[{"name":"m"}]}])",     // mod without guid
      R"([{"id":"a","name":"A","mods":[{"guid":"G","name":"m","version":1}]}])",
      "\xEF\xBB\xBF[]",
  };
  for (const char* text : texts) {
    test::write_file(file(), text);
    EXPECT_EQ(call("get_profiles")->dump(), "[]") << text;
  }
  test::write_file(file(), " \n[{\"id\":\"a\",\"name\":\"A\",\"theme\":\"dark\",\"mods\":[{\"guid\":\"G\",\"name\":\"m\",\"x\":1}]}]\n ");
  EXPECT_EQ(call("get_profiles")->dump(),
            R"([{"id":"a","name":"A","description":"","mods":[{"guid":"G","name":"m","version":null}],)"
            R"("extraParams":"","createdAt":"","updatedAt":""}])");
}

TEST_F(ProfilesStoreTest, UnknownKeysAreDroppedAndMissingVersionsWrittenAsNull) {
  test::write_file(file(), R"([{"id":"a","name":"A","theme":"dark","mods":[{"guid":"G","name":"m","extra":true}]}])");
  save({{"id", "b"}, {"name", "B"}});
  const std::string text = test::read_file(file());
  EXPECT_EQ(text.find("\"theme\""), std::string::npos);
  EXPECT_EQ(text.find("\"extra\""), std::string::npos);
  EXPECT_EQ(Json::parse(text)[0]["mods"][0].dump(), R"({"guid":"G","name":"m","version":null})");
}

TEST_F(ProfilesStoreTest, BlankIdGetsAFreshUuidAndCreationTimeEqualToUpdateTime) {
  for (const char* blank : {"", "   ", "\t\u3000"}) {
    const Json list = save({{"id", blank}, {"name", "N"}, {"createdAt", "2020-01-01T00:00:00Z"}});
    const Json& p = list.back();
    EXPECT_TRUE(is_uuid_v4(p["id"].get<std::string>())) << p["id"];
    EXPECT_EQ(p["createdAt"], p["updatedAt"]);
    EXPECT_TRUE(is_utc_stamp(p["createdAt"].get<std::string>())) << p["createdAt"];
  }
  EXPECT_EQ(call("get_profiles")->size(), 3u);
}

TEST_F(ProfilesStoreTest, ResavingKeepsThePlaceAndOnlyTheCreationTimeSentBack) {
  save({{"id", "a"}, {"name", "A"}});
  save({{"id", "b"}, {"name", "B"}, {"createdAt", "2020-01-01T00:00:00Z"}, {"updatedAt", "old"}});
  save({{"id", "c"}, {"name", "C"}});

  // Sent back with its createdAt: kept. Sent with an empty one: replaced by now.
  Json list = save({{"id", "b"}, {"name", "B2"}, {"createdAt", "2020-01-01T00:00:00Z"}, {"updatedAt", "old"}});
  EXPECT_EQ(list[1]["name"], "B2");
  EXPECT_EQ(list[1]["createdAt"], "2020-01-01T00:00:00Z");
  EXPECT_NE(list[1]["updatedAt"], "old");
  list = save({{"id", "b"}, {"name", "B3"}, {"createdAt", ""}});
  EXPECT_EQ(list[1]["createdAt"], list[1]["updatedAt"]);

  std::vector<std::string> ids;
  for (const auto& p : list) ids.push_back(p["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));

  // A padded id is kept as sent, and is not the same id.
  list = save({{"id", " a "}, {"name", "padded"}});
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3]["id"], " a ");
}

TEST_F(ProfilesStoreTest, DuplicateIdsSaveReplacesTheFirstAndDeleteRemovesAll) {
  test::write_file(file(), R"([{"id":"d","name":"first"},{"id":"x","name":"X"},{"id":"d","name":"second"}])");
  Json list = save({{"id", "d"}, {"name", "new"}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "new");
  EXPECT_EQ(list[2]["name"], "second");

  list = *call("delete_profile", {{"id", "d"}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], "x");
  EXPECT_EQ(Json::parse(test::read_file(file())), list);

  // An unknown id rewrites the same list.
  fs::remove(file());
  test::write_file(file(), R"([{"id":"x","name":"X"}])");
  list = *call("delete_profile", {{"id", "nope"}});
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(test::read_file(file()), list.dump(2) + "\n");
}

TEST_F(ProfilesStoreTest, DeleteClearsTheActiveIdAndAlwaysWritesTheConfiguration) {
  save({{"id", "keep"}, {"name", "K"}});
  save({{"id", "gone"}, {"name", "G"}});
  ASSERT_TRUE(state().config.update([](AppConfig& c) { c.activeProfileId = "keep"; }));

  ASSERT_TRUE(call("delete_profile", {{"id", "gone"}}));
  const fs::path config = config_dir() / "config.json";
  ASSERT_TRUE(fs::exists(config)) << "written even though the active id did not change";
  EXPECT_EQ(Json::parse(test::read_file(config))["activeProfileId"], "keep");

  ASSERT_TRUE(call("delete_profile", {{"id", "keep"}}));
  EXPECT_EQ(Json::parse(test::read_file(config))["activeProfileId"], nullptr);
  EXPECT_EQ(state().config.snapshot().activeProfileId, std::nullopt);

  // A failed profile write leaves the configuration alone.
  save({{"id", "again"}, {"name", "A"}});
  ASSERT_TRUE(state().config.update([](AppConfig& c) { c.activeProfileId = "again"; }));
  fs::create_directories(config_dir() / "profiles.json.tmp" / "inside");
  const auto failed = call("delete_profile", {{"id", "again"}});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Cannot write profiles (")) << failed.error();
  EXPECT_EQ(state().config.snapshot().activeProfileId, "again");
}

TEST_F(ProfilesStoreTest, AnUnreadableFileIsKeptAsideBeforeTheNextSave) {
  const std::string damaged = R"([{"id":"a","name":"Precious"},)";
  test::write_file(file(), damaged);
  save({{"id", "b"}, {"name", "B"}});

  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(config_dir())) {
    if (e.path().filename().string().starts_with("profiles.json.bad-")) kept.push_back(e.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  // The prefix was matched above; the rest is the UTC time.
  EXPECT_TRUE(test::has_shape(kept[0].filename().string().substr(18), "ddddddddTddddddZ")) << kept[0];
  EXPECT_EQ(test::read_file(kept[0]), damaged);
  EXPECT_EQ(call("get_profiles")->size(), 1u);

  // A second damaged file in the same second gets a name of its own; a readable file is
  // never copied.
  test::write_file(file(), damaged);
  save({{"id", "c"}, {"name", "C"}});
  save({{"id", "d"}, {"name", "D"}});
  size_t copies = 0;
  for (const auto& e : fs::directory_iterator(config_dir())) {
    if (e.path().filename().string().starts_with("profiles.json.bad-")) {
      ++copies;
      EXPECT_EQ(test::read_file(e.path()), damaged);
    }
  }
  EXPECT_EQ(copies, 2u);
}

TEST_F(ProfilesStoreTest, WriteFailuresGiveTheirMessages) {
  const std::string not_dir = std::make_error_code(std::errc::not_a_directory).message();
  const std::string is_dir = std::make_error_code(std::errc::is_a_directory).message();
  const std::vector<Profile> one = {{.id = "a", .name = "A"}};

  fake().config.reset();
  EXPECT_EQ(state().profiles.write(one).error(), "No config directory available on this system.");
  EXPECT_EQ(call("save_profile", {{"profile", {{"id", "a"}, {"name", "A"}}}}).error(),
            "No config directory available on this system.");

  test::write_file(tmp_.path() / "blocker", "x");
  fake().config = tmp_.path() / "blocker" / "TWLauncher";
  EXPECT_EQ(state().profiles.write(one).error(), "Cannot create config dir (" + not_dir + ")");

  fake().config = config_dir();
  fs::create_directories(config_dir() / "profiles.json.tmp" / "inside");
  EXPECT_EQ(state().profiles.write(one).error(), "Cannot write profiles (" + is_dir + ")");
  fs::remove_all(config_dir() / "profiles.json.tmp");

  const auto bad = state().profiles.write({{.id = "a", .name = "\xFF"}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Profiles serialize failed (")) << bad.error();
  EXPECT_FALSE(fs::exists(file()));
}

// apply_preset runs as a task while save_profile runs on the main thread: each rewrites the
// whole list, so a change read before another's write and written after it would drop that
// one. Several rounds, each starting its three commands together on threads of their own.
TEST_F(ProfilesStoreTest, TwoAppliedCodesAndASaveAtOnceLoseNothing) {
  commands::register_presets(table_);
  const auto code = core::encode_share_code({"Shared", "", {{"AB12", "A", "1.0"}}, ""});
  ASSERT_TRUE(code);
  constexpr int kRounds = 30;
  std::set<std::string> expected;
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = std::to_string(round);
    const std::array<std::pair<const char*, Json>, 3> commands = {{
        {"apply_preset", {{"code", *code}, {"name", "first " + n}}},
        {"apply_preset", {{"code", *code}, {"name", "second " + n}}},
        {"save_profile", {{"profile", {{"id", "saved-" + n}, {"name", "saved " + n}}}}},
    }};
    std::array<bridge::CommandResult, 3> results;
    std::latch start(commands.size());
    {
      std::vector<std::jthread> threads;
      for (size_t i = 0; i < commands.size(); ++i) {
        threads.emplace_back([&, i] {
          start.arrive_and_wait();
          results[i] = call(commands[i].first, commands[i].second);
        });
      }
    }
    for (const auto& r : results) ASSERT_TRUE(r) << "round " << round << ": " << r.error();
    for (const char* name : {"first ", "second ", "saved "}) expected.insert(name + n);
  }
  std::set<std::string> stored;
  for (const auto& p : state().profiles.load()) stored.insert(p.name);
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(state().profiles.load().size(), expected.size()) << "one profile per command";
}

TEST_F(ProfilesStoreTest, CommandsRunOnTheMainThreadAndTheBridgeChecksTheProfile) {
  for (const char* name : {"get_profiles", "save_profile", "delete_profile"}) {
    ASSERT_NE(table_.find(name), nullptr) << name;
    EXPECT_EQ(table_.find(name)->runs_on, bridge::RunsOn::MainThread) << name;
  }
  for (const Json& bad : {Json{{"name", "no id"}}, Json{{"id", "x"}}, Json{{"id", "x"}, {"name", 3}},
                          Json{{"id", "x"}, {"name", "n"}, {"mods", {{{"guid", "G"}}}}}}) {
    const auto r = call("save_profile", {{"profile", bad}});
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().starts_with("Invalid argument `profile` of command `save_profile`")) << r.error();
  }
  EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace tw::app
