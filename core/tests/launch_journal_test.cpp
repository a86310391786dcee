#include "tw/core/launch_journal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::core {
namespace {

JournalEntry entry(std::string local, std::optional<std::string> profile, std::vector<JournalMod> mods = {}) {
  return {"2026-06-03T00:00:00+00:00", std::move(local), std::move(profile), std::nullopt, std::move(mods)};
}

TEST(LaunchJournal, ReadsBackWhatItWritesAndRefusesDamage) {
  LaunchJournal j;
  j.entries.push_back({"2026-06-03T21:04:00+00:00", "2026-06-03T23:04:00", "p1", "203.0.113.5:2001",
                       {{"AB12", "WCS", "3.4.1"}, {"CD34", "No version", ""}}});
  j.entries.push_back(entry("2026-06-04T10:00:00", std::nullopt));
  j.undo = RevertUndo{"p1", "2026-06-03T21:04:00+00:00", {{"AB12", "WCS", std::nullopt}, {"CD34", "X", "1"}}};
  const auto back = parse_launch_journal(to_json(j).dump(2));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, j);

  // An empty object is an empty journal; damage is an error that names where.
  EXPECT_EQ(parse_launch_journal("{}"), LaunchJournal{});
  for (const char* bad : {"", "{\"entries\": [", "[]", R"({"entries": [{"at": "x"}]})",
                          R"({"entries": [], "entries": []})", R"({"undo": {"profileId": 3}})"}) {
    EXPECT_FALSE(parse_launch_journal(bad)) << bad;
  }
}

TEST(LaunchJournal, KeepsTheLast200AndANewLaunchEndsTheUndo) {
  LaunchJournal j;
  j.undo = RevertUndo{"p1", "t", {}};
  for (int i = 0; i < 205; ++i) append_launch(j, entry(std::to_string(i), "p1"));
  ASSERT_EQ(j.entries.size(), kJournalLimit);
  EXPECT_EQ(j.entries.front().localAt, "5");
  EXPECT_EQ(j.entries.back().localAt, "204");
  EXPECT_FALSE(j.undo);
}

TEST(LaunchJournal, CivilSecondsOrderTimesAcrossDaysAndYears) {
  EXPECT_EQ(civil_seconds("1970-01-01T00:00:00"), 0);
  EXPECT_EQ(civil_seconds("2026-03-01T00:00:00").value() - civil_seconds("2026-02-28T23:59:59").value(), 1);
  EXPECT_EQ(civil_seconds("2024-03-01T00:00:00").value() - civil_seconds("2024-02-28T00:00:00").value(), 2 * 86400);
  for (const char* bad : {"", "2026-06-03", "2026-06-03T1:00:00", "2026-13-03T10:00:00", "2026-06-03T10:00:0x"}) {
    EXPECT_FALSE(civil_seconds(bad)) << bad;
  }
}

TEST(LaunchJournal, EachLaunchTakesTheFirstSessionWithinTenMinutesAndBeforeTheNextLaunch) {
  const std::vector<JournalEntry> entries = {
      entry("2026-06-03T20:00:00", "p1"),  // its session starts 9:59 later: clean
      entry("2026-06-03T21:00:00", "p1"),  // the next session is 10:01 later: unknown
      entry("2026-06-03T22:00:00", "p1"),  // two sessions: the first one speaks (crash)
      entry("2026-06-03T23:00:00", "p1"),  // its only session starts after the next launch
      entry("2026-06-03T23:01:00", "p1"),  // ... so that session is this launch's
  };
  const std::vector<SessionStart> sessions = {
      {"s5", "2026-06-03T23:02:00", false}, {"s1", "2026-06-03T20:09:59", false},
      {"s2", "2026-06-03T21:10:01", true},  {"s3b", "2026-06-03T22:03:00", false},
      {"s3", "2026-06-03T22:00:30", true},  {"junk", "not a time", true},
  };
  const auto got = match_outcomes(entries, sessions);
  ASSERT_EQ(got.size(), 5u);
  const std::pair<LaunchOutcome, std::optional<std::string>> want[] = {
      {LaunchOutcome::Clean, "s1"},   {LaunchOutcome::Unknown, std::nullopt}, {LaunchOutcome::Crash, "s3"},
      {LaunchOutcome::Unknown, std::nullopt}, {LaunchOutcome::Clean, "s5"}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i].outcome, want[i].first) << i;
    EXPECT_EQ(got[i].dirName, want[i].second) << i;
  }
}

TEST(LaunchJournal, LastGoodIsTheNewestEarlierCleanLaunchOfTheSameProfile) {
  const std::vector<JournalEntry> entries = {entry("a", "p1"), entry("b", "p1"), entry("c", "p2"), entry("d", "p1"),
                                             entry("e", "p1")};
  using O = LaunchOutcome;
  const std::vector<OutcomeMatch> outcomes = {{O::Clean, "1"}, {O::Clean, "2"}, {O::Clean, "3"}, {O::Unknown, {}},
                                              {O::Crash, "5"}};
  EXPECT_EQ(last_good_before(entries, outcomes, 4), 1u);  // not p2's, not the unknown one
  EXPECT_EQ(last_good_before(entries, outcomes, 0), std::nullopt);
}

TEST(LaunchJournal, ChangesAreVersionMovesAdditionsAndRemovals) {
  const std::vector<JournalMod> good = {{"aa", "WCS", "3.4.1"}, {"BB", "RHS", "0.9"}, {"CC", "Same", "1"}};
  const std::vector<JournalMod> now = {{"DD", "Tracers", "2.0"}, {"AA", "WCS", "3.5.0"}, {"cc", "Same", "1"}};
  const auto changes = diff_mods(good, now);
  std::vector<std::string> lines;
  for (const auto& c : changes) lines.push_back(change_line(c));
  EXPECT_EQ(lines, (std::vector<std::string>{"Tracers added", "WCS 3.4.1 \xE2\x86\x92 3.5.0", "RHS removed"}));
  EXPECT_EQ(changes[1].guid, "AA");
  EXPECT_TRUE(diff_mods(good, good).empty());
}

}  // namespace
}  // namespace tw::core
