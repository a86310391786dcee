#include "tw/core/server_directory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using tw::core::map_server_page;
using tw::core::ServerInfo;
using tw::core::ServerMod;
using tw::core::ServerPage;
using tw::core::json::parse_strict;
using tw::core::json::Value;

namespace {

Value parse(const std::string& text) {
  auto v = parse_strict(text);
  EXPECT_TRUE(v) << v.error();
  return v ? *v : Value();
}

// The page of a document that must map.
ServerPage page_of(const Value& document) {
  auto page = map_server_page(document);
  EXPECT_TRUE(page) << page.error();
  return page ? *page : ServerPage{};
}

Value read_fixture(const char* name) {
  std::ifstream in(std::string(TW_CORE_TESTDATA) + "/server_directory/" + name, std::ios::binary);
  return parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

// One server whose attributes are `attributes` (a JSON object text).
ServerInfo one(const std::string& attributes) {
  const auto page = page_of(parse(R"({"data":{"id":"7","attributes":)" + attributes + "}}"));
  EXPECT_EQ(page.servers.size(), 1u);
  return page.servers.empty() ? ServerInfo{} : page.servers.front();
}

}  // namespace

TEST(ServerDirectory, MapsARealListingPage) {
  const ServerPage page = page_of(read_fixture("list_page.json"));
  ASSERT_EQ(page.servers.size(), 2u);

  ServerInfo first;
  first.id = "24012345";
  first.name = "Night Ops | Conflict | EU #1";
  first.ip = "203.0.113.5";
  first.port = 2001;
  first.portQuery = 17777;
  first.players = 42;
  first.maxPlayers = 64;
  first.rank = 17;
  first.country = "DE";
  first.status = "online";
  first.version = "1.2.0.76";
  first.battlEye = true;
  first.platforms = {"PLATFORM_PC", "PLATFORM_XBL"};
  first.scenarioName = "Conflict - Everon";
  first.mods = {{"5AB1C2D3E4F50617", "Field Kitchen", "1.0.3"}, {"60C9A2B4D1E3F5A7", "RHS - Status Quo", "0.9.8"}};
  EXPECT_EQ(page.servers[0], first);

  const ServerInfo& second = page.servers[1];
  EXPECT_EQ(second.rank, std::nullopt);
  EXPECT_EQ(second.portQuery, std::nullopt);
  EXPECT_EQ(second.country, std::nullopt);
  EXPECT_EQ(second.version, std::nullopt);
  EXPECT_TRUE(second.password);
  EXPECT_TRUE(second.official);
  EXPECT_FALSE(second.battlEye);
  EXPECT_EQ(second.platforms, (std::vector<std::string>{"PLATFORM_PC", "PLATFORM_PSN"}));
  EXPECT_EQ(second.scenarioName, "Training - Arland") << "details.scenarioName when reforger has none";

  EXPECT_EQ(page.nextKey, read_fixture("list_page.json")["links"]["next"].get<std::string>());
  EXPECT_EQ(page.totalEstimate, 2718u);
}

TEST(ServerDirectory, SerialisesWithFixedKeysAndNulls) {
  const Value v = to_json(page_of(read_fixture("list_page.json")));
  std::vector<std::string> keys;
  for (const auto& [k, _] : v["servers"][1].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "ip", "port", "portQuery", "players", "maxPlayers", "rank",
                                            "country", "status", "version", "password", "official", "battlEye",
                                            "platforms", "scenarioName", "mods"}));
  EXPECT_TRUE(v["servers"][1]["rank"].is_null());
  EXPECT_EQ(v["servers"][0]["mods"][0].dump(), R"({"modId":"5AB1C2D3E4F50617","name":"Field Kitchen","version":"1.0.3"})");
  EXPECT_EQ(to_json(ServerPage{}).dump(), R"({"servers":[],"nextKey":null,"totalEstimate":null})");
}

TEST(ServerDirectory, NumbersKeepTheirLowBitsAndRefuseOtherKinds) {
  const ServerInfo s =
      one(R"({"port":70000,"portQuery":65536,"players":4294967297,"maxPlayers":18446744073709551615,"rank":5})");
  EXPECT_EQ(s.port, 4464);
  EXPECT_EQ(s.portQuery, 0);
  EXPECT_EQ(s.players, 1u);
  EXPECT_EQ(s.maxPlayers, 4294967295u);
  EXPECT_EQ(s.rank, 5u);

  const ServerInfo t = one(R"({"port":-1,"portQuery":2.0,"players":"42","maxPlayers":1e2,"rank":true})");
  EXPECT_EQ(t.port, 0);
  EXPECT_EQ(t.portQuery, std::nullopt);
  EXPECT_EQ(t.players, 0u);
  EXPECT_EQ(t.maxPlayers, 0u);
  EXPECT_EQ(t.rank, std::nullopt);

  const ServerInfo u = one(R"({"name":5,"ip":null,"status":false,"country":["DE"]})");
  EXPECT_EQ(u.name, "");
  EXPECT_EQ(u.ip, "");
  EXPECT_EQ(u.status, "unknown");
  EXPECT_EQ(u.country, std::nullopt);
}

TEST(ServerDirectory, BattlEyeSpellings) {
  struct Case {
    const char* details;
    bool expected;
  };
  const Case cases[] = {
      {R"({"battlEye":true})", true},
      {R"({"battlEye":false,"battleye":true})", true},
      {R"({"battlEye":true,"battleye":false})", true},
      {R"({"battlEye":"yes","battleye":true})", true},
      {R"({"battlEye":false})", false},
      {R"({"battleye":false})", false},
      {R"({})", false},
      {R"({"reforger":{"battlEye":true}})", true},
      {R"({"battlEye":false,"battleye":false,"reforger":{"battlEye":true}})", true},
      {R"({"reforger":{"battlEye":"true","battleye":true}})", false},
      {R"({"reforger":{"battlEye":false}})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(one(std::string(R"({"details":)") + c.details + "}").battlEye, c.expected) << c.details;
  }
}

TEST(ServerDirectory, PlatformsAndScenarioFallbacks) {
  auto platforms = [](const std::string& details) { return one(R"({"details":)" + details + "}").platforms; };
  using V = std::vector<std::string>;
  EXPECT_EQ(platforms(R"({"supportedGameClientTypes":["A",1,null,"B"],"reforger":{"supportedGameClientTypes":["C"]}})"),
            (V{"A", "B"}));
  EXPECT_EQ(platforms(R"({"reforger":{"supportedGameClientTypes":["C"]}})"), V{"C"});
  EXPECT_EQ(platforms(R"({"supportedGameClientTypes":null,"reforger":{"supportedGameClientTypes":["C"]}})"), V{})
      << "a present key decides even when it is not an array";
  EXPECT_EQ(platforms(R"("text")"), V{});

  auto scenario = [](const std::string& details) { return one(R"({"details":)" + details + "}").scenarioName; };
  EXPECT_EQ(scenario(R"({"scenarioName":"D","reforger":{"scenarioName":"R"}})"), "R");
  EXPECT_EQ(scenario(R"({"scenarioName":"D","reforger":{"scenarioName":7}})"), "D");
  EXPECT_EQ(scenario(R"({"scenarioName":null})"), std::nullopt);
}

TEST(ServerDirectory, ModsTakeIdWhenModIdIsAbsent) {
  const ServerInfo s = one(R"({"details":{"reforger":{"mods":[
      {"id":"AAAA000000000001"},
      {"modId":"BBBB000000000002","id":"ignored","name":"B","version":"2"},
      {"modId":12,"id":"CCCC000000000003","name":5},
      {"name":"no id at all"},
      "not an object",
      {"modId":"DDDD000000000004","version":null}
  ]}}})");
  EXPECT_EQ(s.mods, (std::vector<ServerMod>{{"AAAA000000000001", "", ""},
                                            {"BBBB000000000002", "B", "2"},
                                            {"CCCC000000000003", "", ""},
                                            {"DDDD000000000004", "", ""}}));
}

TEST(ServerDirectory, ElementsAndPageShapes) {
  const ServerPage page = page_of(parse(R"({"data":[
      {"id":1,"attributes":{"name":"numeric id"}},
      {"id":"2","attributes":{"name":"kept"}},
      {"id":"3"},
      {"id":"4","attributes":null},
      17
  ],"links":{"next":null},"meta":{"total":null,"count":12}})"));
  ASSERT_EQ(page.servers.size(), 2u);
  EXPECT_EQ(page.servers[0].name, "kept");
  EXPECT_EQ(page.servers[1].id, "4") << "an attributes key of any kind is enough";
  EXPECT_EQ(page.nextKey, std::nullopt);
  EXPECT_EQ(page.totalEstimate, std::nullopt) << "meta.total present but null beats meta.count";

  EXPECT_EQ(page_of(parse(R"({"meta":{"count":12}})")).totalEstimate, 12u);
  EXPECT_EQ(page_of(parse(R"({"meta":{"total":-3,"count":12}})")).totalEstimate, std::nullopt);
  EXPECT_EQ(page_of(parse(R"({"meta":{"total":18446744073709551615}})")).totalEstimate,
            18446744073709551615ull);
  EXPECT_EQ(page_of(parse(R"({"data":"x","links":{"next":"n"}})")), (ServerPage{{}, "n", std::nullopt}));
  EXPECT_EQ(page_of(parse("[1,2]")), ServerPage{});
  EXPECT_EQ(page_of(parse("null")), ServerPage{});
}

TEST(ServerDirectory, AddressesAreAddressesOrHostNames) {
  struct Case {
    const char* ip;
    bool kept;
  };
  const Case cases[] = {
      {"203.0.113.5", true},
      {"eu-1.reforger.example.net", true},
      {"2001:db8::17", true},
      {"::ffff:192.0.2.1", true},
      {"localhost", true},
      {"<a href=\"https://example.net\">203.0.113.5</a>", false},
      {"<img src=\"file:///etc/passwd\"/>", false},
      {"203.0.113.5 &amp;", false},
      {"203.0.113.5:2001", false},
      {"300.1.2.3", false},
      {"1.2.3", false},
      {"a..b", false},
      {"-lead.example", false},
      {"2001:db8::1::2", false},
      {"", false},
  };
  for (const auto& c : cases) {
    Value document = Value::object();
    document["data"] = {{"id", "1"}, {"attributes", {{"ip", c.ip}, {"port", 2001}}}};
    const ServerPage page = page_of(document);
    ASSERT_EQ(page.servers.size(), 1u) << c.ip;
    EXPECT_EQ(page.servers[0].ip, c.kept ? c.ip : "") << c.ip;
  }
}

TEST(ServerDirectory, OversizedAnswersAreBounded) {
  using tw::core::kDirectoryMaxMods;
  using tw::core::kDirectoryMaxServersPerPage;
  using tw::core::kDirectoryMaxText;
  auto bare_servers = [](size_t n) {
    Value data = Value::array();
    for (size_t i = 0; i < n; ++i) data.push_back({{"id", std::to_string(i)}, {"attributes", Value::object()}});
    return Value{{"data", std::move(data)}};
  };
  EXPECT_EQ(page_of(bare_servers(kDirectoryMaxServersPerPage)).servers.size(), kDirectoryMaxServersPerPage);
  const auto refused = map_server_page(bare_servers(kDirectoryMaxServersPerPage + 1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "BattleMetrics sent an oversized page (more than 1000 servers)");

  // One server past a bound among good ones: it alone is left out.
  const std::string long_text(kDirectoryMaxText + 1, 'x');
  Value many_mods = Value::array();
  for (size_t i = 0; i <= kDirectoryMaxMods; ++i) many_mods.push_back({{"modId", "AAAA000000000001"}});
  Value many_platforms = Value::array();
  for (int i = 0; i < 33; ++i) many_platforms.push_back("PLATFORM_PC");
  const std::pair<const char*, Value> past[] = {
      {"long name", {{"name", long_text}}},
      {"long scenario", {{"details", {{"reforger", {{"scenarioName", long_text}}}}}}},
      {"long mod name", {{"details", {{"reforger", {{"mods", {{{"modId", "AAAA000000000001"}, {"name", long_text}}}}}}}}}},
      {"long platform", {{"details", {{"supportedGameClientTypes", {long_text}}}}}},
      {"too many mods", {{"details", {{"reforger", {{"mods", many_mods}}}}}}},
      {"too many platforms", {{"details", {{"supportedGameClientTypes", many_platforms}}}}},
  };
  for (const auto& [what, attributes] : past) {
    Value document = {{"data",
                       {{{"id", "1"}, {"attributes", {{"name", std::string(kDirectoryMaxText, 'n')}}}},
                        {{"id", "2"}, {"attributes", attributes}},
                        {{"id", "3"}, {"attributes", {{"details", {{"reforger", {{"mods", Value::array()}}}}}}}}}}};
    const ServerPage page = page_of(document);
    ASSERT_EQ(page.servers.size(), 2u) << what;
    EXPECT_EQ(page.servers[0].id, "1") << what << ": a name of exactly the bound is kept";
    EXPECT_EQ(page.servers[1].id, "3") << what;
  }

  Value long_link = bare_servers(1);
  long_link["links"] = {{"next", "https://api.example/servers?page[key]=" + long_text}};
  const auto link = map_server_page(long_link);
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error(), "BattleMetrics sent an oversized page (a next-page link over 1024 bytes)");
}
