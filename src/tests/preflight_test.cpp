// The pre-flight check: statuses against the inventory, sizes from the workshop (through a
// loopback fake of the site) with at most eight look-ups outstanding, and the command's
// arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/launch/preflight.hpp"
#include "commands/preflight.hpp"
#include "command_test_support.hpp"
#include "commands/workshop.hpp"
#include "mods_fixture.hpp"
#include "silent_host.hpp"
#include "workshop_fake_site.hpp"

using namespace tw;
using test::FakeWorkshopSite;
using test::SilentHost;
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

// A mod id of the game's own form: 16 upper-case hexadecimal digits.
std::string guid(unsigned long long n) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", n);
  return text;
}

std::string asset_page(const std::string& asset_json) { return R"({"pageProps":{"asset":)" + asset_json + "}}"; }

Json call_preflight(ModsWorld& w, const Json& args) {
  bridge::CommandTable table;
  commands::register_preflight(table);
  const auto* command = table.find("preflight");
  auto result = bridge::call_now(*command, *w.state, args);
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

  // One look-up per distinct id that needs a download (the duplicate shares it), by the id as
  // sent; a 404 under the identifier this call found is the answer, not asked again.
  auto paths = site.data_paths();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "workshop/9999000000000010.json", "workshop/BBBB000000000002.json",
                       "workshop/DDDD000000000004.json",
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

  // Ids that are not of the game's form cannot be workshop assets: nothing is asked for them.
  FakeWorkshopSite site;
  ModsWorld w2(true, site.base());
  const Json odd = call_preflight(
      w2, {{"serverMods", Json::array({{{"modId", "../a-b/?1"}}, {{"modId", "/.."}}, {{"modId", "AAAA-00000000001"}}})},
           {"profileId", nullptr}});
  EXPECT_EQ(odd["items"].size(), 3u);
  EXPECT_EQ(odd["items"][0]["sizeBytes"], nullptr);
  EXPECT_EQ(site.html_requests(), 0);
  EXPECT_TRUE(site.data_paths().empty());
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
                          R"({"serverMods":[],"profileId":3})", R"({"serverMods":[],"lookUpSizes":"no"})", R"({})"}) {
    const auto checked = command->bind(Json::parse(bad));
    ASSERT_FALSE(checked) << bad;
    EXPECT_NE(checked.error().find("of command `preflight`"), std::string::npos) << checked.error();
  }
}

TEST(Preflight, MadeUpModsCostABoundedNumberOfRequests) {
  FakeWorkshopSite site;
  ModsWorld w(true, site.base());
  const std::string real = guid(0xAAAA000000000001);
  site.set_page("workshop/" + real + ".json", asset_page(R"({"id":"x","currentVersionSize":4096})"));
  Json mods = Json::array({{{"modId", real}, {"name", "Real"}, {"version", "1"}}});
  for (int i = 0; i < 2000; ++i) mods.push_back({{"modId", guid(0xF000000000000000 + i)}, {"version", "1"}});
  // Not ids of the game's form: never asked for.
  for (const char* odd : {"not-a-guid", "ABCDEF", "AAAA00000000000G", "../AAAA0000000001", "AAAA0000000000011"}) {
    mods.push_back({{"modId", odd}});
  }
  const Json args = {{"serverMods", mods}, {"profileId", nullptr}};

  // Asked for known sizes only, before any look-up: nothing is known, nothing is asked.
  Json known_only = args;
  known_only["lookUpSizes"] = false;
  EXPECT_EQ(call_preflight(w, known_only)["items"][0]["sizeBytes"], nullptr);
  EXPECT_TRUE(site.data_paths().empty());

  const Json first = call_preflight(w, args);
  ASSERT_EQ(first["items"].size(), 2006u);
  EXPECT_EQ(first["items"][0]["sizeBytes"], 4096);
  EXPECT_EQ(first["items"][2000]["sizeBytes"], nullptr) << "past the bound: size unknown";
  const auto asked = site.data_paths();
  EXPECT_LE(asked.size(), app::kPreflightLookupsPerCall + 1);
  EXPECT_LE(site.html_requests(), 1);
  for (const auto& path : asked) EXPECT_EQ(path.size(), std::string("workshop/.json").size() + 16) << path;

  // Known sizes only, after it: the size found, without a request.
  EXPECT_EQ(call_preflight(w, known_only)["items"][0]["sizeBytes"], 4096);
  EXPECT_EQ(site.data_paths().size(), asked.size());

  // Again, with the identifier cached: the sizes found stay for the session, what was asked is
  // not asked again, and the call still rediscovers at most once.
  const Json second = call_preflight(w, args);
  EXPECT_EQ(second["items"][0]["sizeBytes"], 4096);
  const auto all = site.data_paths();
  const std::vector<std::string> again(all.begin() + static_cast<long>(asked.size()), all.end());
  EXPECT_LE(again.size(), app::kPreflightLookupsPerCall + 1);
  EXPECT_LE(site.html_requests(), 2);
  for (const auto& path : again) {
    EXPECT_EQ(std::count(asked.begin(), asked.end(), path), 0) << path << " was asked in the first call";
  }
}

TEST(Preflight, AWorkshopThatNeverAnswersCostsOneTimeOut) {
  SilentHost host;
  ModsWorld w(true, host.base());
  constexpr auto kTimeOut = std::chrono::milliseconds(1000);
  w.state->http = app::make_http_client({.total_timeout = kTimeOut});
  Json mods = Json::array();
  for (int i = 0; i < 8; ++i) mods.push_back({{"modId", guid(0xBBBB000000000000 + i)}, {"version", "1"}});

  // A search started while the pre-flight waits takes the same outcome instead of queueing.
  std::expected<app::WorkshopPage, std::string> search;
  std::chrono::steady_clock::duration search_took{};
  std::thread searcher([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto at = std::chrono::steady_clock::now();
    search = commands::workshop_search(*w.state, "", 0);
    search_took = std::chrono::steady_clock::now() - at;
  });
  const auto started = std::chrono::steady_clock::now();
  const Json report = call_preflight(w, {{"serverMods", mods}, {"profileId", nullptr}});
  const auto took = std::chrono::steady_clock::now() - started;
  searcher.join();

  EXPECT_LT(took, kTimeOut + std::chrono::seconds(1));
  ASSERT_EQ(report["items"].size(), 8u);
  for (const auto& item : report["items"]) EXPECT_EQ(item["sizeBytes"], nullptr);
  ASSERT_FALSE(search);
  EXPECT_TRUE(search.error().starts_with("Workshop site unreachable (")) << search.error();
  EXPECT_LT(search_took, kTimeOut + std::chrono::seconds(1));
}
