// Outbound hosts. The real ones by default; tests and the devhost point them at loopback fakes.
//
// Set once at start, before any command runs, and read-only afterwards: safe on any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/servers/directory_pacer.hpp"

namespace tw::app {

struct Endpoints {
  // Base URLs without a trailing slash.
  std::string battlemetrics = "https://api.battlemetrics.com";
  std::string workshop = "https://reforger.armaplatform.com";
  // Empty: no update endpoint configured, the update check answers "no update" offline.
  std::string update_endpoint;
  // The rate limits directory requests keep within, with or without a token; unset: the public
  // directory's own. A local directory (tests, benchmarks) that answers as fast as asked sets
  // its own, since pacing at the public limits would only slow it.
  std::optional<DirectoryLimits> directory_limits;
};

// "S/M": at most S requests a second and M a minute (both whole numbers above 0).
std::optional<DirectoryLimits> parse_directory_limits(std::string_view text);

// A base URL as Endpoints keeps it: without trailing slashes.
std::string base_url(std::string_view url);

// `base` with the hosts that the environment names instead of the real ones, so that the window
// can be pointed at a local directory or workshop (window tests, benchmarks, a mirror):
//   TW_BATTLEMETRICS_URL, TW_WORKSHOP_URL   base URLs; unset or empty keeps the default.
//   TW_DIRECTORY_LIMITS                     "S/M" (see parse_directory_limits); unset, empty or
//                                           unreadable keeps the public directory's limits.
// `variable` reads one environment variable (nullopt when unset).
Endpoints with_environment_overrides(Endpoints base,
                                     const std::function<std::optional<std::string>(std::string_view)>& variable);

}  // namespace tw::app
