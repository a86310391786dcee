// The host ping: runs the system ping tool once per host (one echo request, at
// most 1.2 s) and reads the round-trip time from its output. At most 24 tool runs at once;
// results in completion order. A host text that could be read as an option or that holds
// anything but letters, digits, ".", "-" and ":" is never handed to the tool.
//
// Thread safety: calls are independent; the platform is safe to use from any thread.
#pragma once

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

inline constexpr size_t kPingMaxInFlight = 24;
inline constexpr char kPingProgram[] = "ping";

struct PingTarget {
  std::string id;
  std::string ip;
};

struct PingResult {
  std::string id;
  std::optional<uint32_t> ms;
  bool operator==(const PingResult&) const = default;
};

// {id, ms}, ms null when no time could be measured.
Json to_json(const PingResult& result);

// Reads the `targets` argument: an array of objects with string members `id` and `ip`.
std::expected<std::vector<PingTarget>, std::string> read_ping_targets(const Json& value);

// The tool's time for `host` in whole milliseconds; nothing for a refused host, a tool that
// cannot be started or output without a time.
std::optional<uint32_t> ping_host(const platform::Platform& platform, const std::string& host);

// Every target, in the given order, at most 24 at a time; results in completion order. A
// target whose work fails in any way gets null.
std::vector<PingResult> ping_hosts(const platform::Platform& platform, std::span<const PingTarget> targets);

}  // namespace tw::app
