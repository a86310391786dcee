// ping_hosts with the real ping tool on the loopback address, and with the fake platform's
// recorded process runs for the host check, the scheduling and the failure paths.
#include "app/servers/host_ping.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "command_test_support.hpp"
#include "commands/ping.hpp"
#include "fake_platform.hpp"

namespace tw::app {

void PrintTo(const PingResult& r, std::ostream* os) { *os << to_json(r).dump(); }

namespace {

using namespace std::chrono_literals;
using platform::FakePlatform;
using platform::ProcessOutput;

TEST(PingHosts, RealToolOnLoopbackGivesATime) {
  const auto native = platform::make_native_platform();
  const std::vector<PingTarget> targets = {{"lo", "127.0.0.1"}, {"bad", "127.0.0.1;id"}};
  const auto results = ping_hosts(*native, targets);
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) {
    if (r.id == "lo") {
      EXPECT_TRUE(r.ms.has_value()) << "the loopback answers within the tool's wait";
      EXPECT_LT(r.ms.value_or(0), 1200u);
    } else {
      EXPECT_EQ(r, (PingResult{"bad", std::nullopt}));
    }
  }
}

TEST(PingHosts, ReadsStandardOutputOfTheToolForEachHost) {
  FakePlatform fake;
  fake.process_handler = [](const FakePlatform::ProcessRun& run) -> std::expected<ProcessOutput, std::string> {
    const std::string& host = run.args.back();
    if (host == "198.51.100.1") return ProcessOutput{0, "Reply from 198.51.100.1: bytes=32 time=23ms TTL=52", ""};
    if (host == "198.51.100.2") return ProcessOutput{0, "64 bytes from 198.51.100.2: icmp_seq=1 time=23.5 ms", ""};
    if (host == "unreachable") return ProcessOutput{1, "", "ping: unreachable: Name or service not known time=5"};
    if (host == "") return ProcessOutput{2, "", "ping: usage error: Destination address required"};
    return std::unexpected(std::string("cannot be started"));
  };
  EXPECT_EQ(ping_host(fake, "198.51.100.1"), 23u);
  EXPECT_EQ(ping_host(fake, "198.51.100.2"), 24u);
  EXPECT_EQ(ping_host(fake, "unreachable"), std::nullopt) << "standard error is not read";
  EXPECT_EQ(ping_host(fake, ""), std::nullopt);
  EXPECT_EQ(ping_host(fake, "not-startable"), std::nullopt);

  const auto runs = fake.process_runs();
  ASSERT_EQ(runs.size(), 5u) << "the empty host is handed to the tool";
  EXPECT_EQ(runs[0].program, "ping");
  EXPECT_EQ(runs[0].args, fake.ping_arguments("198.51.100.1"));
  EXPECT_EQ(runs[3].args.back(), "");
}

TEST(PingHosts, UnsafeHostTextsNeverStartTheTool) {
  FakePlatform fake;
  fake.process_handler = [](const FakePlatform::ProcessRun&) { return ProcessOutput{0, "time=1ms", ""}; };
  for (const char* host : {"a b", "a/b", "a;b", "-c", "-", "host\t", "$(id)", "a|b", "a&b", "a\\b"}) {
    EXPECT_EQ(ping_host(fake, host), std::nullopt) << host;
  }
  EXPECT_TRUE(fake.process_runs().empty());
}

TEST(PingHosts, AtMostTwentyFourAtOnceInCompletionOrder) {
  FakePlatform fake;
  std::atomic<int> running{0}, most{0};
  fake.process_handler = [&](const FakePlatform::ProcessRun& run) -> std::expected<ProcessOutput, std::string> {
    const int now = ++running;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(run.args.back() == "10.0.0.0" ? 400ms : 60ms);
    --running;
    if (run.args.back() == "10.0.0.7") throw std::runtime_error("worker broke");
    return ProcessOutput{0, "time=" + run.args.back().substr(7) + "ms", ""};
  };
  std::vector<PingTarget> targets;
  for (int i = 0; i < 30; ++i) targets.push_back({"id" + std::to_string(i), "10.0.0." + std::to_string(i)});
  const auto results = ping_hosts(fake, targets);
  ASSERT_EQ(results.size(), 30u);
  EXPECT_EQ(most.load(), 24);
  EXPECT_EQ(results.back(), (PingResult{"id0", 0u})) << "the slow first target finishes last";
  for (const auto& r : results) {
    if (r.id == "id7") {
      EXPECT_EQ(r.ms, std::nullopt) << "a failed worker gives null, the others go on";
    } else if (r.id == "id12") {
      EXPECT_EQ(r.ms, 12u);
    }
  }
  EXPECT_TRUE(ping_hosts(fake, {}).empty());
}

TEST(PingHosts, CommandReadsItsTargets) {
  bridge::CommandTable table;
  commands::register_ping(table);
  ASSERT_TRUE(table.find("ping_hosts"));
  EXPECT_EQ(table.find("ping_hosts")->runs_on, bridge::RunsOn::Task);

  auto fake = std::make_unique<FakePlatform>();
  fake->process_handler = [](const FakePlatform::ProcessRun&) { return ProcessOutput{0, "time<1ms", ""}; };
  test::StateFixture f(std::move(fake));
  const auto ok = f.call(table, "ping_hosts", Json::parse(R"({"targets":[{"id":"24012345","ip":"::1","x":0}]})"));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->dump(), R"([{"id":"24012345","ms":1}])");

  const std::pair<const char*, const char*> refused[] = {
      {R"([{"id":"a"}])", "element 0: missing field `ip`"},
      {R"([{"id":"a","ip":"h"},{"id":5,"ip":"h"}])", "element 1: invalid type: an integer, expected a string for `id`"},
      {R"([null])", "element 0: invalid type: null, expected an object"},
  };
  for (const auto& [targets, message] : refused) {
    const auto r = f.call(table, "ping_hosts", Json{{"targets", Json::parse(targets)}});
    ASSERT_FALSE(r) << targets;
    EXPECT_EQ(r.error(), std::string("Invalid argument `targets` of command `ping_hosts`: ") + message);
  }
}

}  // namespace
}  // namespace tw::app
