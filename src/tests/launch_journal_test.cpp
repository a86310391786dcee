// The launch journal against a real library on disk: what a launch records, which session
// belongs to it, the change since the last good launch, and reverting to it from the version
// cache (and back).
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

#include "app/launch/launch_args.hpp"
#include "app/profiles/activation.hpp"
#include "app/launch/launch_journal.hpp"
#include "app/profiles/revert.hpp"
#include "mods_fixture.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kWcs[] = "AAAA0000BBBB1111";
constexpr char kTracers[] = "CCCC0000DDDD3333";
// 2026-06-03 21:00:00 UTC; the fake's zone is UTC, so session folders are named in UTC.
const auto kFirst = std::chrono::system_clock::time_point(std::chrono::seconds(1780520400));

class LaunchJournalTest : public ::testing::Test {
 protected:
  test::ModsWorld w;
  fs::path addons = w.library / "addons";
  fs::path cache = w.library / "cache" / "mods";
  fs::path logs = w.documents / "My Games" / "ArmaReforger" / "logs";
  fs::path links = w.library / "profiles" / "p1" / "addons";

  void install(const std::string& dir, const std::string& guid, const std::string& name, const std::string& version) {
    test::write_file(addons / dir / "meta", test::meta_json(guid, name, version));
    test::write_file(addons / dir / "data.pak", name + " " + version);
  }
  void save(std::vector<ProfileMod> mods) {
    ASSERT_TRUE(w.state->profiles.write({{.id = "p1", .name = "Weekend", .mods = std::move(mods)}}));
  }
  void activate_and_launch(std::chrono::system_clock::time_point when) {
    auto activated = activate_profile(*w.state, "p1");
    ASSERT_TRUE(activated) << activated.error();
    auto recorded = record_launch(*w.state, {.connect = "203.0.113.5:2001", .profileId = "p1"}, when);
    ASSERT_TRUE(recorded) << recorded.error();
  }
  void session(const std::string& name, bool crashed) {
    fs::create_directories(logs / name);
    if (crashed) test::write_file(logs / name / "crash.log", "Application crashed!\n");
  }
  std::vector<ProfileMod> profile_mods() { return find_profile(w.state->profiles.load(), "p1")->mods; }
  fs::path wcs_link() { return fs::read_symlink(links / "WCS_AAAA0000BBBB1111"); }

  // A clean night with WCS 1.0, then an update to 1.1 plus Tracers, and a crash.
  void bad_night() {
    install("WCS_AAAA0000BBBB1111", kWcs, "WCS", "1.0");
    save({{kWcs, "WCS", std::nullopt}});
    activate_and_launch(kFirst);
    session("logs_2026-06-03_21-00-20", false);

    install("WCS_AAAA0000BBBB1111", kWcs, "WCS", "1.1");
    install("Tracers_CCCC0000DDDD3333", kTracers, "Tracers", "2.0");
    save({{kWcs, "WCS", std::nullopt}, {kTracers, "Tracers", std::nullopt}});
    activate_and_launch(kFirst + 1h);
    session("logs_2026-06-03_22-00-15", true);
  }
};

TEST_F(LaunchJournalTest, ALaunchRecordsTheVersionsItsLinksLeadTo) {
  install("WCS_AAAA0000BBBB1111", kWcs, "WCS", "1.1");
  test::write_file(cache / kWcs / "1.0" / "data.pak", "WCS 1.0");
  install("Tracers_CCCC0000DDDD3333", kTracers, "Tracers", "2.0");
  // Pinned to a cached version, installed, and one not linked at all.
  save({{"aaaa0000bbbb1111", "WCS", "1.0"}, {kTracers, "Tracers", std::nullopt}, {"9999", "Gone", "3"}});
  activate_and_launch(kFirst);

  const auto journal = w.state->journal.load();
  ASSERT_TRUE(journal) << journal.error();
  ASSERT_EQ(journal->entries.size(), 1u);
  const auto& e = journal->entries[0];
  EXPECT_EQ(e.at, "2026-06-03T21:00:00+00:00");
  EXPECT_EQ(e.localAt, "2026-06-03T21:00:00");
  EXPECT_EQ(e.profileId, "p1");
  EXPECT_EQ(e.connect, "203.0.113.5:2001");
  EXPECT_EQ(e.mods, (std::vector<core::JournalMod>{{kWcs, "WCS", "1.0"}, {kTracers, "Tracers", "2.0"}}));
}

TEST_F(LaunchJournalTest, TheCrashCardNamesTheChangesAndRevertAndUndoRelinkFromTheCache) {
  bad_night();
  const auto report = last_good_report(*w.state, "logs_2026-06-03_22-00-15");
  ASSERT_TRUE(report) << report.error();
  ASSERT_TRUE(report->is_object()) << report->dump();
  std::vector<std::string> lines;
  for (const auto& c : (*report)["changes"]) lines.push_back(c["line"]);
  EXPECT_EQ(lines, (std::vector<std::string>{"WCS 1.0 \xE2\x86\x92 1.1", "Tracers added"}));
  EXPECT_EQ((*report)["goodAt"], "2026-06-03T21:00:00+00:00");
  EXPECT_EQ((*report)["profileName"], "Weekend");
  EXPECT_TRUE((*report)["undo"].is_null());
  // The clean session has nothing to show; neither has a session no launch owns.
  EXPECT_TRUE(last_good_report(*w.state, "logs_2026-06-03_21-00-20")->is_null());
  EXPECT_TRUE(last_good_report(*w.state, "logs_2020-01-01_00-00-00")->is_null());

  const fs::path installed = fs::absolute(addons / "WCS_AAAA0000BBBB1111");
  EXPECT_EQ(wcs_link(), installed);
  const auto reverted = revert_to_last_good(*w.state, "logs_2026-06-03_22-00-15");
  ASSERT_TRUE(reverted) << reverted.error();
  EXPECT_EQ((*reverted)["reverted"], (Json{"WCS 1.1 \xE2\x86\x92 1.0", "Tracers removed"}));
  EXPECT_EQ((*reverted)["notCached"], Json::array());
  EXPECT_EQ(profile_mods(), (std::vector<ProfileMod>{{kWcs, "WCS", "1.0"}}));
  EXPECT_EQ(wcs_link(), fs::absolute(cache / kWcs / "1.0"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(links / "Tracers_CCCC0000DDDD3333")));
  // Nothing was deleted: both installed addons and both cached WCS versions are still there.
  EXPECT_TRUE(fs::exists(addons / "Tracers_CCCC0000DDDD3333" / "data.pak"));
  EXPECT_TRUE(fs::exists(cache / kWcs / "1.1"));
  EXPECT_EQ((*last_good_report(*w.state, "logs_2026-06-03_22-00-15"))["undo"]["profileId"], "p1");

  const auto undone = undo_revert(*w.state);
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(profile_mods(), (std::vector<ProfileMod>{{kWcs, "WCS", std::nullopt}, {kTracers, "Tracers", std::nullopt}}));
  EXPECT_EQ(wcs_link(), installed);
  EXPECT_TRUE(fs::is_symlink(links / "Tracers_CCCC0000DDDD3333"));
  EXPECT_EQ(undo_revert(*w.state).error(), kNothingToUndoMessage);
}

TEST_F(LaunchJournalTest, AVersionNoLongerCachedIsNamedAndLeftAsItIs) {
  bad_night();
  fs::remove_all(cache / kWcs / "1.0");
  const auto reverted = revert_to_last_good(*w.state, "logs_2026-06-03_22-00-15");
  ASSERT_TRUE(reverted) << reverted.error();
  EXPECT_EQ((*reverted)["notCached"], Json{"WCS 1.0 is no longer in the cache"});
  EXPECT_EQ((*reverted)["reverted"], Json{"Tracers removed"});
  EXPECT_EQ(profile_mods(), (std::vector<ProfileMod>{{kWcs, "WCS", std::nullopt}}));
  EXPECT_EQ(wcs_link(), fs::absolute(addons / "WCS_AAAA0000BBBB1111"));
}

TEST_F(LaunchJournalTest, RevertWithoutAGoodLaunchAndAnUnreadableJournalFailClearly) {
  EXPECT_EQ(revert_to_last_good(*w.state, "logs_2026-06-03_22-00-15").error(), kNoLastGoodMessage);
  test::write_file(w.config_dir / "launch-journal.json", "{\"entries\": [");
  EXPECT_TRUE(last_good_report(*w.state, "x").error().starts_with("Cannot read the launch journal ("));
  // A launch never replaces a journal it cannot read.
  auto recorded = record_launch(*w.state, {}, kFirst);
  ASSERT_FALSE(recorded);
  EXPECT_EQ(test::read_file(w.config_dir / "launch-journal.json"), "{\"entries\": [");
}

// Launches run as tasks, so two may finish together: each record is one read-change-write
// of the whole journal, and neither may drop the other's entry.
TEST_F(LaunchJournalTest, LaunchesRecordedAtOnceAreAllKept) {
  constexpr int kRounds = 20;
  std::set<std::string> expected;
  for (int round = 0; round < kRounds; ++round) {
    std::latch start(2);
    std::expected<void, std::string> results[2];
    {
      std::vector<std::jthread> threads;
      for (int i = 0; i < 2; ++i) {
        const std::string connect = "203.0.113." + std::to_string(i + 1) + ":" + std::to_string(2000 + round);
        expected.insert(connect);
        threads.emplace_back([&, i, connect] {
          start.arrive_and_wait();
          results[i] = record_launch(*w.state, {.connect = connect}, kFirst + std::chrono::minutes(round));
        });
      }
    }
    for (const auto& r : results) ASSERT_TRUE(r) << "round " << round << ": " << r.error();
  }
  const auto journal = w.state->journal.load();
  ASSERT_TRUE(journal) << journal.error();
  std::set<std::string> kept;
  for (const auto& e : journal->entries) kept.insert(e.connect.value_or(""));
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(journal->entries.size(), expected.size());
}

TEST_F(LaunchJournalTest, TheLatestLaunchCarriesItsOutcome) {
  EXPECT_TRUE(latest_launch_report(*w.state).is_null());
  bad_night();
  const Json latest = latest_launch_report(*w.state);
  EXPECT_EQ(latest["outcome"], "crash");
  EXPECT_EQ(latest["dirName"], "logs_2026-06-03_22-00-15");
  EXPECT_EQ(latest["connect"], "203.0.113.5:2001");
}

}  // namespace
}  // namespace tw::app
