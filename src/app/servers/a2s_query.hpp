// The live server query: asks each target directly over UDP for its A2S info (one
// challenge answered if the server demands it) and reports the round-trip time, name, player
// counts, scenario and version, or why the query failed. At most 32 queries run at once; each
// owns one socket and one 4096-byte receive buffer. Results come in completion order.
//
// Thread safety: calls are independent (nothing is shared but the platform, which is safe to
// use from any thread).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/json.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {

inline constexpr size_t kA2sMaxInFlight = 32;
inline constexpr std::chrono::milliseconds kA2sReplyTimeout{1500};
inline constexpr size_t kA2sReceiveBuffer = 4096;

struct A2sTarget {
  std::string host;
  uint16_t port = 0;
};

// One query's outcome: the live fields on success, `error` on failure.
struct A2sResult {
  std::string host;
  uint16_t port = 0;
  bool ok = false;
  std::optional<uint32_t> pingMs;
  std::optional<std::string> name;
  std::optional<uint32_t> players;
  std::optional<uint32_t> maxPlayers;
  std::optional<std::string> scenario;
  std::optional<std::string> version;
  std::optional<std::string> error;
  bool operator==(const A2sResult&) const = default;
};

// {host, port, ok, pingMs, name, players, maxPlayers, scenario, version, error}, nulls kept.
Json to_json(const A2sResult& result);

// Reads the `targets` argument: an array of objects with a string `host` and a 16-bit `port`
// (other members ignored). The error names the element and the member.
std::expected<std::vector<A2sTarget>, std::string> read_a2s_targets(const Json& value);

// One query: socket, connect, up to two exchanges of request and reply (the second answers a
// challenge), each waiting at most 1.5 s after its send. Never throws for network trouble:
// every failure is an A2sResult with its message.
A2sResult query_a2s(const platform::Platform& platform, const A2sTarget& target);

// Every target, in the given order, at most 32 at a time; results in completion order.
std::vector<A2sResult> a2s_ping(const platform::Platform& platform, std::span<const A2sTarget> targets);

}  // namespace tw::app
