// a2s_ping against in-process UDP servers on the loopback interface (real sockets through the
// Linux platform), and against the fake platform's scripted sockets for the failures a real
// network cannot be made to produce on demand.
#include "app/servers/a2s_query.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "a2s_responder.hpp"
#include "command_test_support.hpp"
#include "commands/a2s_cmd.hpp"
#include "fake_platform.hpp"

namespace tw::app {

// Readable failures: the record as it crosses the bridge.
void PrintTo(const A2sResult& r, std::ostream* os) { *os << to_json(r).dump(); }

namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::UdpResponder;

constexpr core::A2sChallenge kChallenge = {0x4B, 0x1D, 0x00, 0xE7};

core::A2sInfo sample_info() {
  core::A2sInfo info;
  info.protocol = 17;
  info.name = "Night Ops | Conflict | EU #1";
  info.map = "Everon";
  info.folder = "ArmaReforger";
  info.game = "Conflict - Everon";
  info.players = 42;
  info.maxPlayers = 64;
  info.version = "1.2.0.76";
  info.gamePort = 2001;
  info.keywords = "conflict,everon";
  return info;
}

class A2sPingTest : public ::testing::Test {
 protected:
  std::unique_ptr<platform::Platform> native_ = platform::make_native_platform();

  A2sResult query(uint16_t port, const std::string& host = "127.0.0.1") {
    return query_a2s(*native_, {host, port});
  }
};

TEST_F(A2sPingTest, PlainInfoReply) {
  UdpResponder server(test::answers_info(test::encode_info_reply(sample_info())));
  const A2sResult r = query(server.port());
  EXPECT_TRUE(r.ok) << r.error.value_or("");
  ASSERT_TRUE(r.pingMs);
  EXPECT_EQ(r, (A2sResult{"127.0.0.1", server.port(), true, r.pingMs, "Night Ops | Conflict | EU #1", 42u, 64u,
                          "Conflict - Everon", "1.2.0.76", std::nullopt}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].bytes, core::build_a2s_info_request(std::nullopt));
}

TEST_F(A2sPingTest, ChallengeThenInfoTimesTheSecondExchange) {
  const Bytes info = test::encode_info_reply(sample_info());
  // The challenge comes late, the info at once: a time from the first send would be long.
  UdpResponder server([&](const test::Request& r) -> std::optional<Bytes> {
    if (test::request_challenge(r.bytes) == kChallenge) return info;
    std::this_thread::sleep_for(600ms);
    return test::encode_challenge_reply(kChallenge);
  });
  const A2sResult r = query(server.port());
  ASSERT_TRUE(r.ok) << r.error.value_or("");
  ASSERT_TRUE(r.pingMs);
  EXPECT_LT(*r.pingMs, 600u) << "the round trip of the exchange that brought the info";
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].bytes, core::build_a2s_info_request(kChallenge));
  EXPECT_EQ(requests[0].from_port, requests[1].from_port) << "both exchanges on one socket";
}

TEST_F(A2sPingTest, FailuresOfARealPeer) {
  UdpResponder twice([](const test::Request&) { return test::encode_challenge_reply(kChallenge); });
  const A2sResult kept = query(twice.port());
  EXPECT_EQ(kept.error, "Server kept challenging — gave up");
  EXPECT_EQ(twice.requests().size(), 2u);

  Bytes split = test::encode_info_reply(sample_info());
  split[0] = 0xFE;  // the header of one part of a split reply
  UdpResponder splitting(test::answers_info(split));
  EXPECT_EQ(query(splitting.port()).error, "Bad A2S reply (not an A2S packet (bad header))");

  const A2sResult unresolved = query(2001, "no-such-host.invalid");
  ASSERT_TRUE(unresolved.error);
  EXPECT_TRUE(unresolved.error->starts_with("Host unreachable (")) << *unresolved.error;
  EXPECT_EQ(query(2001, "::1").error, "Host unreachable (could not resolve to any address)");

  uint16_t closed = 0;
  {
    UdpResponder gone(test::answers_info({}));
    closed = gone.port();
  }
  EXPECT_EQ(query(closed).error, "Receive failed (Connection refused)");

  EXPECT_EQ(to_json(kept).dump(),
            R"({"host":"127.0.0.1","port":)" + std::to_string(twice.port()) +
                R"(,"ok":false,"pingMs":null,"name":null,"players":null,"maxPlayers":null,"scenario":null,)"
                R"("version":null,"error":"Server kept challenging — gave up"})");
}

TEST_F(A2sPingTest, SilenceTimesOutAfterOneSend) {
  UdpResponder silent([](const test::Request&) { return std::nullopt; });
  const auto start = std::chrono::steady_clock::now();
  const A2sResult r = query(silent.port());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.error, "No reply within 1.5s");
  EXPECT_FALSE(r.pingMs);
  EXPECT_GE(waited, 1450ms);
  std::this_thread::sleep_for(50ms);  // a stray second datagram would have arrived by now
  EXPECT_EQ(silent.requests().size(), 1u);
}

TEST_F(A2sPingTest, EmptyTargetsGiveEmptyResults) { EXPECT_TRUE(a2s_ping(*native_, {}).empty()); }

TEST_F(A2sPingTest, FortyTargetsNeverMoreThanThirtyTwoInFlight) {
  // Each reply is held so that the first 32 queries are all waiting before any is answered.
  UdpResponder server(test::answers_info(test::encode_info_reply(sample_info())), 250ms);
  const std::vector<A2sTarget> targets(40, A2sTarget{"127.0.0.1", server.port()});
  const auto results = a2s_ping(*native_, targets);
  ASSERT_EQ(results.size(), 40u);
  for (const auto& r : results) EXPECT_TRUE(r.ok) << r.error.value_or("");
  EXPECT_EQ(server.max_in_flight(), 32u);
  std::set<uint16_t> sockets;
  for (const auto& request : server.requests()) sockets.insert(request.from_port);
  EXPECT_EQ(sockets.size(), 40u) << "one socket per query";
}

TEST_F(A2sPingTest, ResultsComeInCompletionOrder) {
  UdpResponder slow(test::answers_info(test::encode_info_reply(sample_info())), 400ms);
  UdpResponder fast(test::answers_info(test::encode_info_reply(sample_info())));
  const std::vector<A2sTarget> targets = {{"127.0.0.1", slow.port()}, {"localhost", fast.port()}};
  const auto results = a2s_ping(*native_, targets);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].port, fast.port());
  EXPECT_EQ(results[0].host, "localhost") << "the caller's host text comes back unchanged";
  EXPECT_EQ(results[1].port, slow.port());
}

TEST(A2sPingMapping, ScenarioVersionAndName) {
  struct Case {
    std::string name, game;
    std::optional<std::string> keywords;
    std::string version;
    std::optional<std::string> scenario, expected_version;
  };
  const Case cases[] = {
      {"", "Conflict - Arland", "kw", "1.2", "Conflict - Arland", "1.2"},
      {"A", "", "conflict,arland", "", "conflict,arland", std::nullopt},
      {"A", "", "", "1.2", std::nullopt, "1.2"},
      {"A", "", std::nullopt, "1.2", std::nullopt, "1.2"},
  };
  for (const auto& c : cases) {
    core::A2sInfo info = sample_info();
    info.name = c.name;
    info.game = c.game;
    info.keywords = c.keywords;
    info.version = c.version;
    platform::FakePlatform fake;
    fake.udp.replies = {test::encode_info_reply(info)};
    const A2sResult r = query_a2s(fake, {"h", 1});
    ASSERT_TRUE(r.ok) << r.error.value_or("");
    EXPECT_EQ(r.name, c.name) << "an empty name stays an empty string";
    EXPECT_EQ(r.scenario, c.scenario) << c.game;
    EXPECT_EQ(r.version, c.expected_version);
  }
}

TEST(A2sPingMapping, EveryStepNamesItsFailure) {
  using Script = platform::FakePlatform::UdpScript;
  struct Case {
    Script script;
    std::string message;
  };
  const Case cases[] = {
      {{.open_error = "Too many open files"}, "UDP socket unavailable (Too many open files)"},
      {{.connect_error = "Network is unreachable"}, "Host unreachable (Network is unreachable)"},
      {{.send_error = "Message too long"}, "Send failed (Message too long)"},
      {{.receive_error = "Connection reset by peer"}, "Receive failed (Connection reset by peer)"},
      {{.replies = {{0xFF, 0xFF, 0xFF, 0xFF, 0x49}}}, "Bad A2S reply (response truncated (0 bytes))"},
      {{.replies = {{0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0}}}, "Bad A2S reply (unexpected response type 0x44)"},
      {{.replies = {test::encode_challenge_reply(kChallenge)}}, "No reply within 1.5s"},
  };
  for (const auto& c : cases) {
    platform::FakePlatform fake;
    fake.udp = c.script;
    const A2sResult r = query_a2s(fake, {"203.0.113.5", 17777});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.message);
    EXPECT_EQ(r, (A2sResult{"203.0.113.5", 17777, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, c.message}));
  }
}

TEST(A2sPingCommand, RegisteredAsATaskThatReadsItsTargets) {
  bridge::CommandTable table;
  commands::register_a2s(table);
  const bridge::Command* command = table.find("a2s_ping");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->runs_on, bridge::RunsOn::Task);

  auto fake = std::make_unique<platform::FakePlatform>();
  fake->udp.replies = {test::encode_info_reply(sample_info())};
  test::StateFixture f(std::move(fake));
  const auto ok = f.call(table, "a2s_ping", Json::parse(R"({"targets":[{"host":"h","port":2302,"extra":1}]})"));
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(ok->size(), 1u);
  EXPECT_EQ((*ok)[0]["scenario"], "Conflict - Everon");
  EXPECT_EQ((*ok)[0]["port"], 2302);
  EXPECT_EQ(f.call(table, "a2s_ping", Json::parse(R"({"targets":[]})")), Json::array());

  const std::pair<const char*, const char*> refused[] = {
      {R"([{"port":1}])", "element 0: missing field `host`"},
      {R"([{"host":"h","port":1},{"host":"h","port":65536}])",
       "element 1: invalid value: 65536, expected a port (0 to 65535) for `port`"},
      {R"([{"host":"h","port":"1"}])", "element 0: invalid type: a string, expected a 32-bit non-negative integer for `port`"},
      {R"(["h:1"])", "element 0: invalid type: a string, expected an object"},
  };
  for (const auto& [targets, message] : refused) {
    const auto r = f.call(table, "a2s_ping", Json{{"targets", Json::parse(targets)}});
    ASSERT_FALSE(r) << targets;
    EXPECT_EQ(r.error(), std::string("Invalid argument `targets` of command `a2s_ping`: ") + message);
  }
}

}  // namespace
}  // namespace tw::app
