// The server directory's client: one page of the listing (optionally filtered by a search
// text, or the page a continuation key names) and one server by its directory id. Both send a GET to the directory (`Endpoints::battlemetrics`) through the
// shared HTTP client, with the player's token when one is configured, each attempt in its turn
// under the directory's rate limits (`SharedState::directory_pacer`), retry rate limits and
// transport failures up to three attempts, and map the answer onto `ServerPage`. A wait of two
// seconds or more is told to the page as the event "directory-wait" {waitMs}.
//
// Thread safety: any number of calls may run at once; they share only the HTTP client and read
// the configuration through its lock (released before any request).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/json.hpp"
#include "tw/core/server_directory.hpp"

namespace tw::app {

struct SharedState;

// The monotonic clock the requests are paced on and the waits (between attempts and for a
// turn) are slept on; the commands pass the real one, tests a clock of their own.
struct DirectoryClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};
// The steady clock, with waits that end early when the program closes (a request then fails
// with "The launcher is closing." instead of being sent).
DirectoryClock real_directory_clock(SharedState& state);

// The most of a directory answer that is read: a page of 100 servers with their mods is well
// under a megabyte.
inline constexpr size_t kDirectoryMaxBody = size_t{4} << 20;
inline constexpr char kDirectoryWaitEvent[] = "directory-wait";

// The query of a listing (the `opts` the page sends). Missing members take the defaults, unknown ones are
// ignored; `search` and `nextKey` may be null; `pageSize` is accepted but every request asks
// for pages of 100.
struct ServerQueryOpts {
  std::optional<std::string> search;
  std::optional<std::string> nextKey;
  uint32_t pageSize = 100;
};
std::expected<ServerQueryOpts, std::string> read_server_query_opts(const Json& value);

// A non-empty `nextKey` is the complete URL of the next page and is requested unchanged, but
// only when it points at the configured directory; otherwise the listing URL is built from
// `search`. Errors are the messages below, ready for the page.
std::expected<core::ServerPage, std::string> fetch_servers(SharedState& state, const ServerQueryOpts& opts,
                                                           const DirectoryClock& clock);

// "Invalid server id." without a request when `id` has no ASCII letter or digit.
std::expected<core::ServerPage, std::string> fetch_server(SharedState& state, std::string_view id,
                                                          const DirectoryClock& clock);

inline constexpr char kInvalidServerIdMessage[] = "Invalid server id.";
inline constexpr char kRateLimitedText[] = "rate limited (HTTP 429)";

}  // namespace tw::app
