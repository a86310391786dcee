#include "tw/core/ping_output.hpp"

#include <gtest/gtest.h>

#include <string>

using tw::core::is_pingable_host;
using tw::core::parse_ping_ms;

namespace {

// Captured outputs of the two tools the launcher meets (Windows and Linux iputils).
constexpr char kWindowsBelowOneMs[] =
    "\r\nPinging 127.0.0.1 with 32 bytes of data:\r\nReply from 127.0.0.1: bytes=32 time<1ms TTL=128\r\n\r\n"
    "Ping statistics for 127.0.0.1:\r\n    Packets: Sent = 1, Received = 1, Lost = 0 (0% loss),\r\n"
    "Approximate round trip times in milli-seconds:\r\n    Minimum = 0ms, Maximum = 0ms, Average = 0ms\r\n";
constexpr char kWindows23[] =
    "\r\nPinging 203.0.113.5 with 32 bytes of data:\r\nReply from 203.0.113.5: bytes=32 time=23ms TTL=52\r\n";
constexpr char kWindowsTimedOut[] =
    "\r\nPinging 203.0.113.9 with 32 bytes of data:\r\nRequest timed out.\r\n\r\nPing statistics for 203.0.113.9:\r\n"
    "    Packets: Sent = 1, Received = 0, Lost = 1 (100% loss),\r\n";
constexpr char kLinuxReply[] =
    "PING 203.0.113.5 (203.0.113.5) 56(84) bytes of data.\n"
    "64 bytes from 203.0.113.5: icmp_seq=1 ttl=52 time=23.5 ms\n\n"
    "--- 203.0.113.5 ping statistics ---\n1 packets transmitted, 1 received, 0% packet loss, time 0ms\n"
    "rtt min/avg/max/mdev = 23.500/23.500/23.500/0.000 ms\n";
constexpr char kLinuxLost[] =
    "PING 203.0.113.9 (203.0.113.9) 56(84) bytes of data.\n\n--- 203.0.113.9 ping statistics ---\n"
    "1 packets transmitted, 0 received, 100% packet loss, time 0ms\n";

}  // namespace

TEST(PingOutput, CapturedToolOutputs) {
  EXPECT_EQ(parse_ping_ms(kWindowsBelowOneMs), 1u);
  EXPECT_EQ(parse_ping_ms(kWindows23), 23u);
  EXPECT_EQ(parse_ping_ms(kLinuxReply), 24u) << "23.5 rounds half away from zero";
  EXPECT_EQ(parse_ping_ms(kWindowsTimedOut), std::nullopt);
  EXPECT_EQ(parse_ping_ms(kLinuxLost), std::nullopt) << "'time 0ms' in the summary is not a reply time";
  EXPECT_EQ(parse_ping_ms(""), std::nullopt);
}

TEST(PingOutput, NumberRules) {
  struct Case {
    std::string text;
    std::optional<uint32_t> ms;
  };
  const Case cases[] = {
      {"time=23ms", 23u},
      {"TIME=23MS", 23u},
      {"Time<1MS", 1u},
      {"time=0.068 ms", 0u},
      {"time=0.5ms", 1u},
      {"time=22.49ms", 22u},
      {"time=23.ms", 23u},
      {"time=.5ms", 1u},
      {"time=ms", std::nullopt},
      {"time=.ms", std::nullopt},
      {"time=1.2.3ms", std::nullopt},
      {"time=-5ms", std::nullopt},
      {"time=4294967295ms", 4294967295u},
      {"time=4294967296ms", 4294967295u},
      {"time=" + std::string(400, '9') + "ms", 4294967295u},
      {"time=0." + std::string(400, '0') + "1ms", 0u},
      {"time=7ms then time=9ms", 7u},
      {"time=7ms but also time<1ms", 1u},
      {"bytes=32 \xFF\xFE time=12ms", 12u},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ping_ms(c.text), c.ms) << c.text;
}

TEST(PingOutput, HostCheck) {
  for (const char* ok : {"203.0.113.5", "2001:db8::1", "::1", "eu-1.example.net", "HOST-9", ""}) {
    EXPECT_TRUE(is_pingable_host(ok)) << ok;
  }
  for (const char* bad : {"a b", "a/b", "a;reboot", "-c9", "-", "host\n", "h\xC3\xA9", "[::1]", "a_b", "a%b"}) {
    EXPECT_FALSE(is_pingable_host(bad)) << bad;
  }
}
