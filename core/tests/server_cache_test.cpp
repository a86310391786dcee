#include "tw/core/server_cache.hpp"

#include <gtest/gtest.h>

using tw::core::decode_server_cache;
using tw::core::encode_server_cache;
using tw::core::ServerCache;
using tw::core::ServerInfo;

namespace {

ServerInfo full_server() {
  ServerInfo s;
  s.id = "501";
  s.name = "Night Ops \"Everon\" ✓";
  s.ip = "127.0.0.5";
  s.port = 2001;
  s.portQuery = 17777;
  s.players = 41;
  s.maxPlayers = 64;
  s.rank = 12;
  s.country = "DE";
  s.status = "online";
  s.version = "1.2.0";
  s.password = true;
  s.battlEye = true;
  s.platforms = {"PLATFORM_PC", "PLATFORM_XBL"};
  s.scenarioName = "Conflict - Everon";
  s.mods = {{"AA00000000000001", "Field Kitchen", "1.0.0"}};
  return s;
}

TEST(ServerCache, RoundTripKeepsEveryFieldIncludingNulls) {
  ServerInfo bare;
  bare.id = "7";
  bare.name = "Bare";
  bare.ip = "10.0.0.1";
  bare.port = 65535;
  const ServerCache cache{1'765'000'000'123, {full_server(), bare}};
  auto back = decode_server_cache(encode_server_cache(cache));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, cache);
}

// Our own file: anything off makes the whole cache unusable, with a reason.
TEST(ServerCache, DamagedFilesAreRefusedWhole) {
  const std::string good = encode_server_cache({5, {full_server()}});
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"empty", ""},
      {"not an object", "[]"},
      {"no savedAt", R"({"servers":[]})"},
      {"no servers", R"({"savedAt":1})"},
      {"negative time", R"({"savedAt":-1,"servers":[]})"},
      {"server not an object", R"({"savedAt":1,"servers":[3]})"},
      {"server without id", R"({"savedAt":1,"servers":[{"name":"x","ip":"h","port":1,"players":0,"maxPlayers":0,"status":"online"}]})"},
      {"markup for an address", R"({"savedAt":1,"servers":[{"id":"1","name":"x","ip":"<a href='x'>h</a>","port":1,"players":0,"maxPlayers":0,"status":"online"}]})"},
      {"port too large", R"({"savedAt":1,"servers":[{"id":"1","name":"x","ip":"h","port":70000,"players":0,"maxPlayers":0,"status":"online"}]})"},
      {"mods wrong type", R"({"savedAt":1,"servers":[{"id":"1","name":"x","ip":"h","port":1,"players":0,"maxPlayers":0,"status":"online","mods":{}}]})"},
      {"mod without version", R"({"savedAt":1,"servers":[{"id":"1","name":"x","ip":"h","port":1,"players":0,"maxPlayers":0,"status":"online","mods":[{"modId":"A","name":"n"}]}]})"},
  };
  for (const auto& c : cases) {
    auto got = decode_server_cache(c.text);
    EXPECT_FALSE(got) << c.what;
    if (!got) {
      EXPECT_FALSE(got.error().empty()) << c.what;
    }
  }
}

}  // namespace
