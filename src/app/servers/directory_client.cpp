#include "app/servers/directory_client.hpp"

#include <charconv>

#include "app/shared_state.hpp"
#include "tw/core/directory_url.hpp"
#include "tw/core/expected_macros.hpp"
#include "tw/core/strict_json.hpp"

namespace tw::app {
namespace {

using namespace std::chrono_literals;

constexpr int kAttempts = 3;
constexpr auto kRateLimitWait = 3000ms;
constexpr auto kRetryStep = 600ms;  // times the attempts made so far
// Waits this long or longer are told to the page, which says the refresh is waiting; a turn
// in the next second is not worth a line.
constexpr auto kWaitWorthSaying = 2000ms;

void tell_wait(SharedState& state, std::chrono::milliseconds wait) {
  if (wait >= kWaitWorthSaying) state.events.emit(kDirectoryWaitEvent, Json{{"waitMs", wait.count()}});
}

// Waits for this request's turn under the directory's limits.
void take_turn(SharedState& state, DirectoryLimits limits, const DirectoryClock& clock) {
  const auto now = clock.now();
  const auto turn = state.directory_pacer.book(now, limits);
  if (turn <= now) return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(turn - now);
  tell_wait(state, wait);
  clock.sleep(wait);
}

constexpr char kClosingMessage[] = "The launcher is closing.";

// The directory's count of requests left in its window, where it sends one.
std::optional<uint64_t> remaining_header(const HttpResponse& response) {
  for (const auto& [name, value] : response.headers) {
    if (name != "x-rate-limit-remaining") continue;
    uint64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec == std::errc() && end == value.data() + value.size()) return n;
  }
  return std::nullopt;
}

// Shared by both commands: at most three attempts, each paced; a 2xx answer is parsed and
// mapped, any other status but 429 ends the call at once, and 429 or a transport failure is
// retried.
std::expected<core::ServerPage, std::string> get_page(SharedState& state, const std::string& url,
                                                      const std::optional<std::string>& token,
                                                      const DirectoryClock& clock) {
  const bool with_token = token && !token->empty();
  const DirectoryLimits limits = state.endpoints.directory_limits.value_or(
      with_token ? kDirectoryLimitsWithToken : kDirectoryLimitsAnonymous);
  HttpRequest request;
  request.url = url;
  request.max_body = kDirectoryMaxBody;
  if (with_token) request.headers.emplace_back("Authorization", "Bearer " + *token);

  std::string last_failure;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1) {
      const bool limited = last_failure.find("429") != std::string::npos;
      const auto wait = limited ? kRateLimitWait : kRetryStep * (attempt - 1);
      if (limited) tell_wait(state, wait);
      clock.sleep(wait);
    }
    take_turn(state, limits, clock);
    if (state.directory_pacer.closing()) return std::unexpected(kClosingMessage);
    auto response = state.http->send(request);
    if (!response) {
      // The same answer would come again: an oversized one is not retried.
      if (response.error() == body_too_large_message(kDirectoryMaxBody)) {
        return std::unexpected("BattleMetrics sent an oversized answer (" + response.error() + ")");
      }
      last_failure = response.error();
      continue;
    }
    if (auto remaining = remaining_header(*response)) state.directory_pacer.observe_remaining(clock.now(), *remaining, limits);
    if (response->status == 429) {
      last_failure = kRateLimitedText;
      continue;
    }
    if (response->status >= 200 && response->status <= 299) {
      auto document = core::json::parse_strict(response->body);
      if (!document) return std::unexpected("BattleMetrics sent malformed data (" + document.error() + ")");
      return core::map_server_page(*document);
    }
    return std::unexpected("No signal from BattleMetrics relay (HTTP " + std::to_string(response->status) + ")");
  }
  return std::unexpected("No signal from BattleMetrics relay after retries (" + last_failure + ")");
}

std::optional<std::string> directory_token(SharedState& state) {
  return state.config.snapshot().battlemetricsToken;
}

}  // namespace

DirectoryClock real_directory_clock(SharedState& state) {
  return {.now = [] { return std::chrono::steady_clock::now(); },
          .sleep = [&state](std::chrono::milliseconds wait) { state.directory_pacer.sleep_for(wait); }};
}

std::expected<ServerQueryOpts, std::string> read_server_query_opts(const Json& value) {
  if (!value.is_object()) return std::unexpected("invalid type: " + core::json::kind_name(value) + ", expected an object");
  const core::json::ObjectReader reader(value);
  ServerQueryOpts opts;
  TW_TRY(opts.search, reader.nullable_string("search"));
  TW_TRY(opts.nextKey, reader.nullable_string("nextKey"));
  TW_TRY(const auto size, reader.u32("pageSize"));
  opts.pageSize = size.value_or(100);
  return opts;
}

std::expected<core::ServerPage, std::string> fetch_servers(SharedState& state, const ServerQueryOpts& opts,
                                                           const DirectoryClock& clock) {
  const std::string& base = state.endpoints.battlemetrics;
  std::string url;
  if (opts.nextKey && !opts.nextKey->empty()) {
    // The key comes back from the page; followed blindly it would send the token (and the
    // request) wherever it points. Only the directory itself is accepted: same scheme, host
    // and port as the configured base URL, which is https on the real directory host.
    if (!core::same_origin(*opts.nextKey, base)) {
      return std::unexpected("Refused a next-page link outside the server directory (" + *opts.nextKey + ")");
    }
    url = *opts.nextKey;
  } else {
    url = core::directory_list_url(base, opts.search);
  }
  return get_page(state, url, directory_token(state), clock);
}

std::expected<core::ServerPage, std::string> fetch_server(SharedState& state, std::string_view id,
                                                          const DirectoryClock& clock) {
  const auto url = core::directory_server_url(state.endpoints.battlemetrics, id);
  if (!url) return std::unexpected(std::string(kInvalidServerIdMessage));
  return get_page(state, *url, directory_token(state), clock);
}

}  // namespace tw::app
