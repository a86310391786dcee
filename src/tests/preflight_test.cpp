// The pre-flight check: statuses against the inventory, sizes from the workshop (through a
// loopback fake of the site) with at most eight look-ups outstanding, and the command's
// arguments.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/preflight.hpp"
#include "commands/preflight.hpp"
#include "command_test_support.hpp"
#include "mods_fixture.hpp"
#include "workshop_fake_site.hpp"

using namespace tw;
using test::FakeWorkshopSite;
using test::meta_json;
using test::ModsWorld;
using test::write_file;
namespace fs = std::filesystem;

namespace {

app::LocalMod local(std::string guid, std::string version, std::vector<std::string> cached = {}) {
  app::LocalMod m;
  m.guid = std::move(guid);
  m.version = std::move(version);
  m.versionsCached = std::move(cached);
  return m;
}

std::string asset_page(const std::string& asset_json) { return R"({"pageProps":{"asset":)" + asset_json + "}}"; }

Json call_preflight(ModsWorld& w, const Json& args) {
  bridge::CommandTable table;
  commands::register_preflight(table);
  const auto* command = table.find("preflight");
  auto checked = bridge::check_arguments(*command, args);
  EXPECT_TRUE(checked) << checked.error();
  auto result = bridge::run_handler(*command, *w.state, *checked);
  EXPECT_TRUE(result) << result.error();
  return result.value_or(Json());
}

}  // namespace

TEST(Preflight, StatusesAgainstTheInventory) {
  const std::vector<app::LocalMod> inventory = {
      local("AAAA000000000001", "1.2.0", {"1.1.0", "1.3.0"}),
      local("BBBB000000000002", "2.0.0"),
      local("BBBB000000000002", "2.5.0"),  // the same GUID twice: the later one counts
  };
  struct Case {
    core::ServerMod mod;
    app::PreflightStatus status;
    std::optional<std::string> local_version;
  } cases[] = {
      {{"aaaa000000000001", "lower-case id, no version", ""}, app::PreflightStatus::Current, "1.2.0"},
      {{"AAAA000000000001", "same version", "1.2.0"}, app::PreflightStatus::Current, "1.2.0"},
      {{"AAAA000000000001", "cached", "1.3.0"}, app::PreflightStatus::CachedOtherVersion, "1.2.0"},
      {{"AAAA000000000001", "not cached", "1.4.0"}, app::PreflightStatus::NeedsUpdate, "1.2.0"},
      {{"AAAA000000000001", "versions compare exactly", "1.2.0 "}, app::PreflightStatus::NeedsUpdate, "1.2.0"},
      {{"BBBB000000000002", "later duplicate wins", "2.5.0"}, app::PreflightStatus::Current, "2.5.0"},
      {{"CCCC000000000003", "absent", "1.0.0"}, app::PreflightStatus::Missing, std::nullopt},
  };
  std::vector<core::ServerMod> requested;
  for (const auto& c : cases) requested.push_back(c.mod);

  const auto report = app::compare_with_inventory(requested, inventory, "p1");
  ASSERT_EQ(report.items.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(report.items[i].mod, cases[i].mod) << cases[i].mod.name;
    EXPECT_EQ(report.items[i].status, cases[i].status) << cases[i].mod.name;
    EXPECT_EQ(report.items[i].localVersion, cases[i].local_version) << cases[i].mod.name;
    EXPECT_EQ(report.items[i].sizeBytes, std::nullopt);
  }
  EXPECT_EQ(report.okCount, 3u);
  EXPECT_EQ(report.profileId, "p1");
}

TEST(Preflight, SizesFromTheWorkshopForDownloadsOnly) {
  FakeWorkshopSite site;
  ModsWorld w(true, site.base());
  write_file(w.game_root / "Alpha_AAAA000000000001" / "meta", meta_json("AAAA000000000001", "Alpha", "1.2.0"));
  fs::create_directories(w.library / "cache" / "mods" / "AAAA000000000001" / "1.3.0");
  write_file(w.game_root / "Bravo_BBBB000000000002" / "meta", meta_json("BBBB000000000002", "Bravo", "2.0.0"));
  write_file(w.game_root / "Echo_EEEE000000000005" / "meta", meta_json("EEEE000000000005", "Echo", "5.0.0"));

  // currentVersionSize wins over the version object's sizes; then totalFileSize; then size.
  site.set_page("workshop/BBBB000000000002.json",
                asset_page(R"({"id":"BBBB000000000002","currentVersionSize":1048576,"currentVersion":{"totalFileSize":7}})"));
  site.set_page("workshop/cccc000000000003.json",
                asset_page(R"({"id":"cccc000000000003","currentVersion":{"totalFileSize":300,"size":9}})"));
  site.set_page("workshop/DDDD000000000004.json", asset_page(R"({"id":"DDDD000000000004","currentVersion":{"size":40}})"));
  // Sizes that do not count: negative, fractional, text; and an answer without an asset.
  site.set_page("workshop/FFFF000000000006.json", asset_page(R"({"id":"F","currentVersionSize":-5})"));
  site.set_page("workshop/FFFF000000000007.json", asset_page(R"({"id":"F","currentVersionSize":1.5})"));
  site.set_page("workshop/FFFF000000000008.json", asset_page(R"({"id":"F","currentVersionSize":"12"})"));
  site.set_page("workshop/FFFF000000000009.json", R"({"pageProps":{}})");

  const Json mods = Json::array({
      {{"modId", "AAAA000000000001"}, {"name", "Alpha"}, {"version", "1.3.0"}},  // cached: no look-up
      {{"modId", "BBBB000000000002"}, {"name", "Bravo"}, {"version", "2.1.0"}},  // needs update
      {{"modId", "cccc000000000003"}, {"name", "Charlie"}, {"version", "1.0.0"}},
      {{"modId", "DDDD000000000004"}, {"name", "Delta"}},                         // fields may be missing
      {{"modId", "EEEE000000000005"}, {"name", "Echo"}, {"version", ""}},         // current: no look-up
      {{"modId", "FFFF000000000006"}, {"name", "F6"}, {"version", "1"}},
      {{"modId", "FFFF000000000007"}, {"name", "F7"}, {"version", "1"}},
      {{"modId", "FFFF000000000008"}, {"name", "F8"}, {"version", "1"}},
      {{"modId", "FFFF000000000009"}, {"name", "F9"}, {"version", "1"}},
      {{"modId", "9999000000000010"}, {"name", "Not on the site"}, {"version", "1"}},
      {{"modId", "BBBB000000000002"}, {"name", "Bravo again"}, {"version", "2.1.0"}},
  });
  const Json report = call_preflight(w, {{"serverMods", mods}, {"profileId", "prof-1"}});

  const Json expected_sizes = Json::array({nullptr, 1048576, 300, 40, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, 1048576});
  ASSERT_EQ(report["items"].size(), expected_sizes.size()) << report.dump(1);
  for (size_t i = 0; i < expected_sizes.size(); ++i) {
    EXPECT_EQ(report["items"][i]["sizeBytes"], expected_sizes[i]) << i;
  }
  EXPECT_EQ(report["items"][3]["mod"], Json({{"modId", "DDDD000000000004"}, {"name", "Delta"}, {"version", ""}}));
  EXPECT_EQ(report["items"][2]["mod"]["modId"], "cccc000000000003");
  EXPECT_EQ(report["items"][0]["status"], "cachedOtherVersion");
  EXPECT_EQ(report["items"][0]["localVersion"], "1.2.0");
  EXPECT_EQ(report["items"][1]["status"], "needsUpdate");
  EXPECT_EQ(report["items"][2]["status"], "missing");
  EXPECT_EQ(report["items"][2]["localVersion"], nullptr);
  EXPECT_EQ(report["okCount"], 1);
  EXPECT_EQ(report["downloadBytes"], 1048576 * 2 + 300 + 40);
  EXPECT_EQ(report["profileId"], "prof-1");
  // Keys in their fixed order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : report.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"items", "okCount", "downloadBytes", "profileId", "libraryMissing"}));
  keys.clear();
  for (const auto& [k, v] : report["items"][0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"mod", "status", "localVersion", "sizeBytes"}));

  // One look-up per item that needs a download, the duplicate included, by the id as sent
  // (the workshop client asks again once after a 404, under a freshly found identifier).
  auto paths = site.data_paths();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "workshop/9999000000000010.json", "workshop/9999000000000010.json",
                       "workshop/BBBB000000000002.json",
                       "workshop/BBBB000000000002.json", "workshop/DDDD000000000004.json",
                       "workshop/FFFF000000000006.json", "workshop/FFFF000000000007.json",
                       "workshop/FFFF000000000008.json", "workshop/FFFF000000000009.json",
                       "workshop/cccc000000000003.json"}));
}

TEST(Preflight, NothingToDownloadAsksTheWorkshopNothing) {
  FakeWorkshopSite site;
  ModsWorld w(true, site.base());
  write_file(w.game_root / "Alpha_AAAA000000000001" / "meta", meta_json("AAAA000000000001", "Alpha", "1.2.0"));

  const Json all_current = call_preflight(
      w, {{"serverMods", Json::array({{{"modId", "AAAA000000000001"}, {"name", "Alpha"}, {"version", "1.2.0"}}})},
          {"profileId", nullptr}});
  EXPECT_EQ(all_current["okCount"], 1);
  EXPECT_EQ(all_current["profileId"], nullptr);

  const Json empty = call_preflight(w, {{"serverMods", Json::array()}, {"profileId", "p9"}});
  EXPECT_EQ(empty, Json({{"items", Json::array()}, {"okCount", 0}, {"downloadBytes", 0}, {"profileId", "p9"}, {"libraryMissing", false}}));
  EXPECT_EQ(site.html_requests(), 0);
  EXPECT_TRUE(site.data_paths().empty());
}

TEST(Preflight, UnreachableWorkshopAndOddIdsLeaveSizesNull) {
  // Nothing listens on the site's address; no installed mods either.
  ModsWorld w(true, "http://127.0.0.1:9");
  const Json report = call_preflight(
      w, {{"serverMods", Json::array({{{"modId", "AAAA000000000001"}, {"name", "A"}, {"version", "1"}}})}});
  EXPECT_EQ(report["items"][0]["status"], "missing");
  EXPECT_EQ(report["items"][0]["sizeBytes"], nullptr);
  EXPECT_EQ(report["downloadBytes"], 0);
  EXPECT_EQ(report["profileId"], nullptr) << "an absent profileId is null";

  // Only letters, digits and "-" of the id reach the request path; none at all still asks.
  FakeWorkshopSite site;
  ModsWorld w2(true, site.base());
  call_preflight(w2, {{"serverMods", Json::array({{{"modId", "../a-b/?1"}}, {{"modId", "/.."}}})}, {"profileId", nullptr}});
  auto paths = site.data_paths();
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());  // each 404 is asked twice
  EXPECT_EQ(paths, (std::vector<std::string>{"workshop/.json", "workshop/a-b1.json"}));
}

TEST(Preflight, TwentyMissingModsNeverHaveMoreThanEightLookUpsOutstanding) {
  FakeWorkshopSite site;
  site.delay_data(150);
  ModsWorld w(true, site.base());
  Json mods = Json::array();
  for (int i = 0; i < 20; ++i) {
    const std::string id = "ABCD0000000000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    site.set_page("workshop/" + id + ".json", asset_page(R"({"id":")" + id + R"(","currentVersionSize":10})"));
    mods.push_back({{"modId", id}, {"name", id}, {"version", "1"}});
  }
  const Json report = call_preflight(w, {{"serverMods", mods}, {"profileId", nullptr}});
  EXPECT_EQ(report["downloadBytes"], 200);
  EXPECT_EQ(site.data_paths().size(), 20u);
  EXPECT_LE(site.max_data_in_flight(), 8);
  EXPECT_GE(site.max_data_in_flight(), 2) << "the look-ups run side by side";
}

TEST(Preflight, TheBridgeRefusesMalformedServerMods) {
  ModsWorld w;
  bridge::CommandTable table;
  commands::register_preflight(table);
  const auto* command = table.find("preflight");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->runs_on, bridge::RunsOn::Task);
  for (const char* bad : {R"({"serverMods":{}})", R"({"serverMods":[1]})", R"({"serverMods":[{"modId":5}]})",
                          R"({"serverMods":[],"profileId":3})", R"({})"}) {
    const auto checked = bridge::check_arguments(*command, Json::parse(bad));
    ASSERT_FALSE(checked) << bad;
    EXPECT_NE(checked.error().find("of command `preflight`"), std::string::npos) << checked.error();
  }
}
