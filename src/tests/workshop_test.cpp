#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/workshop/workshop_assets.hpp"
#include "app/workshop/workshop_client.hpp"
#include "commands/workshop.hpp"
#include "mods_fixture.hpp"
#include "workshop_fake_site.hpp"

using namespace tw;
using test::FakeWorkshopSite;
using test::ModsWorld;

namespace {

constexpr char kRows[] = R"({"pageProps":{"assets":{"count":42,"rows":[
  {"id":"5965550F24A0C152","name":"Tank Destroyer","author":{"username":"crew","name":"Crew Name"},
   "currentVersion":{"number":"1.0.3","totalFileSize":1024},"averageRating":4.5,"ratingCount":12,
   "subscribersCount":900,"tags":["Vehicles",{"name":"Armor"},7],"thumbnail":"","preview":{"href":"https://img/p.png"}},
  {"name":"no id"},
  {"guid":"ABCDEF0123456789","currentVersionNumber":"2.0","currentVersionSize":-1,
   "currentVersion":{"size":55}}]}}})";

// The commands' answers as the page receives them: their records turned into JSON at the edge.
bridge::CommandResult search(app::SharedState& state, const std::string& query, uint32_t page) {
  return bridge::to_reply(commands::workshop_search(state, query, page));
}
bridge::CommandResult get(app::SharedState& state, const std::string& guid) {
  return bridge::to_reply(commands::workshop_get(state, guid));
}

}  // namespace

TEST(Workshop, SearchFetchesHtmlOnceThenOnlyData) {
  FakeWorkshopSite site;
  ModsWorld w(true, site.base());
  site.set_page("workshop.json?page=0&search=tank%20destroyer", kRows);
  site.set_page("workshop.json?page=2&search=C%26H", R"({"pageProps":{"assets":{"count":0,"rows":[]}}})");
  site.set_page("workshop.json?page=1", R"({"pageProps":{}})");

  const auto first = search(*w.state, "  tank destroyer \t", 0);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(site.html_requests(), 1);
  EXPECT_EQ((*first)["total"], 42);
  EXPECT_EQ((*first)["page"], 0);
  ASSERT_EQ((*first)["assets"].size(), 2u) << "the row without an id is left out";
  EXPECT_EQ((*first)["assets"][0].dump(),
            R"({"id":"5965550F24A0C152","name":"Tank Destroyer","summary":null,"author":"crew",)"
            R"("currentVersion":"1.0.3","sizeBytes":1024,"averageRating":4.5,"ratingCount":12,)"
            R"("subscriberCount":900,"tags":["Vehicles","Armor"],"thumbnailUrl":"https://img/p.png"})");
  EXPECT_EQ((*first)["assets"][1]["id"], "ABCDEF0123456789");
  EXPECT_EQ((*first)["assets"][1]["currentVersion"], "2.0");
  EXPECT_EQ((*first)["assets"][1]["sizeBytes"], 55) << "a negative size counts as absent";

  ASSERT_TRUE(search(*w.state, "C&H", 2));
  const auto blank = search(*w.state, " \xE3\x80\x80 ", 1);  // ideographic space
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->dump(), R"({"assets":[],"total":0,"page":1})");
  EXPECT_EQ(site.html_requests(), 1) << "the build id is cached";
  EXPECT_EQ(site.data_paths(), (std::vector<std::string>{"workshop.json?page=0&search=tank%20destroyer",
                                                         "workshop.json?page=2&search=C%26H", "workshop.json?page=1"}));
}

TEST(Workshop, RediscoversOnceAfterA404) {
  FakeWorkshopSite site;
  ModsWorld w(true, site.base());
  site.set_page("workshop.json?page=0", R"({"pageProps":{"assets":{"count":1}}})");
  ASSERT_TRUE(search(*w.state, "", 0));
  ASSERT_EQ(site.html_requests(), 1);

  // A new deployment: the cached id now answers 404, the page is fetched again, the retry works.
  site.set_build_id("build-2");
  const auto again = search(*w.state, "", 0);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)["total"], 1);
  EXPECT_EQ(site.html_requests(), 2);
  EXPECT_EQ(site.data_paths().size(), 3u);

  // A data path that is missing under a fresh id too: one rediscovery, then the error.
  const auto missing = search(*w.state, "", 9);
  EXPECT_EQ(missing.error(), "Workshop request failed (HTTP 404)");
  EXPECT_EQ(site.html_requests(), 3);
  EXPECT_EQ(site.data_paths().size(), 5u);
}

TEST(Workshop, FailureMessages) {
  FakeWorkshopSite site;
  ModsWorld w(true, site.base());
  w.state->workshop.failure_memory = std::chrono::milliseconds(0);  // each case discovers anew
  site.set_page("workshop.json?page=0", R"({"pageProps":{}})");
  struct Case {
    std::function<void()> arrange;
    std::string message;  // the whole error, or its start when it ends in "("
  } cases[] = {
      {[&] { site.set_html("<html>no marker</html>"); }, "Workshop site layout changed — buildId not found."},
      {[&] { site.set_html(R"(<html>"buildId":"abc)"); }, "Workshop site layout changed — buildId unterminated."},
      {[&] { site.set_html("\"buildId\":\"x\" \xFF"); }, "Workshop site sent garbage (invalid UTF-8 in the response body)"},
      {[&] { site.set_html("\"buildId\":\"x\"", "text/html; charset=koi8-r"); },
       "Workshop site sent garbage (unsupported charset koi8-r)"},
      {[&] {
         site.set_build_id("build-1");
         site.set_data_status(503);
       },
       "Workshop request failed (HTTP 503)"},
      {[&] { site.set_data_status(200); site.set_page("workshop.json?page=0", "{\"pageProps\":"); },
       "Workshop sent malformed data ("},
      {[&] { site.drop_data(true); }, "Workshop unreachable ("},
  };
  for (const auto& c : cases) {
    c.arrange();
    const auto result = search(*w.state, "", 0);
    ASSERT_FALSE(result) << c.message;
    if (c.message.ends_with("(")) {
      EXPECT_TRUE(result.error().starts_with(c.message) && result.error().ends_with(")")) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.message);
    }
  }

  ModsWorld offline(true, "http://127.0.0.1:1");
  const auto unreachable = search(*offline.state, "", 0);
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("Workshop site unreachable (")) << unreachable.error();
}

TEST(Workshop, FailedDiscoveryKeepsTheCachedId) {
  FakeWorkshopSite site;
  ModsWorld w(true, site.base());
  site.set_page("workshop.json?page=0", R"({"pageProps":{}})");
  ASSERT_TRUE(search(*w.state, "", 0));
  site.set_html("<html>maintenance</html>");
  site.set_data_status(404);  // forces a rediscovery, which fails
  EXPECT_EQ(search(*w.state, "", 0).error(), "Workshop site layout changed — buildId not found.");
  std::lock_guard lock(w.state->workshop.mutex);
  EXPECT_EQ(w.state->workshop.build_id, "build-1");
}

TEST(Workshop, AFailedDiscoveryIsRememberedForAWhile) {
  FakeWorkshopSite site;
  ModsWorld w(true, site.base());
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  w.state->workshop.now = [&] { return now; };
  w.state->workshop.failure_memory = std::chrono::seconds(30);
  site.set_page("workshop.json?page=0", R"({"pageProps":{}})");
  site.set_html("<html>maintenance</html>");
  const std::string not_found = "Workshop site layout changed — buildId not found.";
  EXPECT_EQ(search(*w.state, "", 0).error(), not_found);
  ASSERT_EQ(site.html_requests(), 1);

  // Within the memory the failure is the answer, with no request; after it the site is asked.
  site.set_build_id("build-1");
  now += std::chrono::seconds(29);
  EXPECT_EQ(search(*w.state, "", 0).error(), not_found);
  EXPECT_EQ(site.html_requests(), 1);
  now += std::chrono::seconds(1);
  EXPECT_TRUE(search(*w.state, "", 0));
  EXPECT_EQ(site.html_requests(), 2);
}

TEST(Workshop, ConcurrentCallersShareOneDiscovery) {
  FakeWorkshopSite site;
  ModsWorld w(true, site.base());
  site.set_page("workshop.json?page=0", R"({"pageProps":{}})");
  site.delay_html(150);
  std::vector<std::thread> callers;
  std::atomic<int> ok{0};
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&] { ok += search(*w.state, "", 0).has_value(); });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(ok, 3);
  EXPECT_EQ(site.html_requests(), 1);
}

TEST(Workshop, GetCleansTheIdAndMapsTheDetail) {
  FakeWorkshopSite site;
  ModsWorld w(true, site.base());
  site.set_page("workshop/5965-550Fx.json", R"({"pageProps":{"asset":{
    "id":"5965-550F","name":"Detail","summary":"Short","description":"Long text","author":"solo",
    "currentVersion":"1.1","ratingCount":3.5,"subscriberCount":10,"thumbnailUrl":{"url":"https://img/t.png"},
    "versions":[{"version":"1.1","gameVersion":"1.2.0.1","totalFileSize":10,"createdAt":"2024-01-02"},
                {"number":"1.0","size":9},{"gameVersion":"no label"}],
    "dependencies":[{"assetId":"AAAA","assetName":"Base"},{"name":"no id"}],
    "scenarios":[{"id":"{S1}","name":"Conflict"}],
    "createdAt":"2023-05-01","updatedAt":7}}})");
  const auto detail = get(*w.state, "5965-550F/../x");
  ASSERT_TRUE(detail) << detail.error();
  EXPECT_EQ(site.data_paths(), std::vector<std::string>{"workshop/5965-550Fx.json"});
  EXPECT_EQ(detail->dump(),
            R"({"id":"5965-550F","name":"Detail","summary":"Short","author":"solo","currentVersion":"1.1",)"
            R"("sizeBytes":null,"averageRating":null,"ratingCount":null,"subscriberCount":10,"tags":[],)"
            R"("thumbnailUrl":"https://img/t.png","description":"Long text",)"
            R"("versions":[{"version":"1.1","gameVersion":"1.2.0.1","sizeBytes":10,"createdAt":"2024-01-02"},)"
            R"({"version":"1.0","gameVersion":null,"sizeBytes":9,"createdAt":null}],)"
            R"("dependencies":[{"id":"AAAA","name":"Base"}],"scenarios":[{"id":"{S1}","name":"Conflict"}],)"
            R"("createdAt":"2023-05-01","updatedAt":null})");

  // Without "asset" the page props themselves are the asset; without an id it is not found.
  site.set_page("workshop/P1.json", R"({"pageProps":{"guid":"P1","name":"Props"}})");
  EXPECT_EQ((*get(*w.state, "P1"))["name"], "Props");
  site.set_page("workshop/P2.json", R"({"pageProps":{"asset":{"name":"no id"}}})");
  EXPECT_EQ(get(*w.state, "P2").error(), "Workshop asset not found or page layout changed.");
  site.set_page("workshop/P3.json", R"({"notProps":{}})");
  EXPECT_EQ(get(*w.state, "P3").error(), "Workshop asset not found or page layout changed.");

  const int html_before = site.html_requests();
  const size_t data_before = site.data_paths().size();
  EXPECT_EQ(get(*w.state, "///").error(), "Invalid workshop id.");
  EXPECT_EQ(get(*w.state, "\xC3\xA9.").error(), "Invalid workshop id.");
  EXPECT_EQ(site.html_requests(), html_before);
  EXPECT_EQ(site.data_paths().size(), data_before);
}

TEST(Workshop, GetTakesDependenciesAndScenariosFromTheVersionDetail) {
  FakeWorkshopSite site;
  ModsWorld w(true, site.base());
  // The shape the site's public pages have: nothing on the asset, all under the version detail.
  site.set_page("workshop/5965550F24A0C152.json", R"({"pageProps":{
    "asset":{"id":"5965550F24A0C152","name":"Everon Life"},
    "assetVersionDetail":{"version":"1.4.2",
      "dependencies":[{"asset":{"id":"591AF5BDA9F7CE8B","name":"Base Kit"},"version":"1.0.1"},
                      {"asset":{"name":"no id"},"version":"2"},{"version":"3"}],
      "scenarios":[{"gameId":"{ECC61978EDCC2B5A}Missions/Life.conf","name":"Life"},{"name":"no id"}]}}})");
  const auto detail = get(*w.state, "5965550F24A0C152");
  ASSERT_TRUE(detail) << detail.error();
  EXPECT_EQ((*detail)["dependencies"].dump(), R"([{"id":"591AF5BDA9F7CE8B","name":"Base Kit"}])");
  EXPECT_EQ((*detail)["scenarios"].dump(), R"([{"id":"{ECC61978EDCC2B5A}Missions/Life.conf","name":"Life"}])");

  // Lists the asset carries itself are kept; only the one it lacks comes from the version detail.
  site.set_page("workshop/AAAA000000000001.json", R"({"pageProps":{
    "asset":{"id":"AAAA000000000001","dependencies":[{"id":"OWN1","name":"Own"}],"scenarios":[]},
    "assetVersionDetail":{"dependencies":[{"asset":{"id":"OTHER","name":"Other"}}],
                          "scenarios":[{"gameId":"{S}","name":"From detail"}]}}})");
  const auto mixed = get(*w.state, "AAAA000000000001");
  ASSERT_TRUE(mixed) << mixed.error();
  EXPECT_EQ((*mixed)["dependencies"].dump(), R"([{"id":"OWN1","name":"Own"}])");
  EXPECT_EQ((*mixed)["scenarios"].dump(), R"([{"id":"{S}","name":"From detail"}])");
}

TEST(WorkshopAssets, FieldFallbacks) {
  struct Case {
    const char* in;
    const char* field;
    Json expected;
  } cases[] = {
      {R"({"id":"a","author":{"name":"only name"}})", "author", "only name"},
      {R"({"id":"a","author":{"username":7,"name":"n"}})", "author", "n"},
      {R"({"id":"a","author":42})", "author", nullptr},
      {R"({"id":"a","currentVersion":{"version":"v","number":"n"}})", "currentVersion", "v"},
      {R"({"id":"a","currentVersionNumber":5,"currentVersion":"s"})", "currentVersion", "s"},
      {R"({"id":"a","currentVersionSize":7,"currentVersion":{"totalFileSize":8}})", "sizeBytes", 7},
      {R"({"id":"a","currentVersion":{"totalFileSize":1.5,"size":9}})", "sizeBytes", 9},
      {R"({"id":"a","currentVersion":{"totalFileSize":-3}})", "sizeBytes", nullptr},
      {R"({"id":"a","averageRating":4})", "averageRating", 4.0},
      {R"({"id":"a","averageRating":"4"})", "averageRating", nullptr},
      {R"({"id":"a","ratingCount":-1})", "ratingCount", nullptr},
      {R"({"id":"a","subscriberCount":"9","subscribersCount":8})", "subscriberCount", 8},
      {R"({"id":"a","tags":"not an array"})", "tags", Json::array()},
      {R"({"id":"a","thumbnail":"","preview":"https://p"})", "thumbnailUrl", "https://p"},
      {R"({"id":"a","thumbnail":{"href":"h"},"preview":"p"})", "thumbnailUrl", "h"},
      {R"({"id":"a","thumbnail":{"url":5},"previewUrl":"pu"})", "thumbnailUrl", "pu"},
      {R"({"id":7,"guid":"g"})", "id", "g"},
      {R"({"id":"a","name":5,"summary":false})", "name", ""},
  };
  for (const auto& c : cases) {
    const auto asset = app::asset_from_json(Json::parse(c.in));
    ASSERT_TRUE(asset) << c.in;
    EXPECT_EQ(app::to_json(*asset)[c.field], c.expected) << c.in;
  }
  for (const char* not_asset : {R"({"name":"x"})", R"({"id":1,"guid":null})", R"("id")", "[]", "null"}) {
    EXPECT_FALSE(app::asset_from_json(Json::parse(not_asset))) << not_asset;
  }
  // The size rule pre-flight uses reads "/pageProps/asset" only.
  EXPECT_EQ(app::asset_size_bytes(Json::parse(R"({"pageProps":{"asset":{"currentVersionSize":77}}})")), 77u);
  EXPECT_EQ(app::asset_size_bytes(Json::parse(R"({"pageProps":{"currentVersionSize":77}})")), std::nullopt);
}

TEST(WorkshopAssets, QueryEncodingAndIdCleaning) {
  EXPECT_EQ(app::percent_encode("a-b.c_d~e f/\xC3\xA9+"), "a-b.c_d~e%20f%2F%C3%A9%2B");
  EXPECT_EQ(app::catalogue_data_path("\t tank destroyer \n", 0), "workshop.json?page=0&search=tank%20destroyer");
  EXPECT_EQ(app::catalogue_data_path("   ", 4294967295u), "workshop.json?page=4294967295");
  EXPECT_EQ(app::clean_workshop_id("5965-550F/../x"), "5965-550Fx");
  EXPECT_EQ(app::clean_workshop_id("/./\\"), std::nullopt);
}
