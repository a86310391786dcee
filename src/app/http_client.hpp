// The one outbound HTTP client, shared by every request of the process (one connection pool,
// DNS cache and TLS session cache). Built once at start with the product's user agent and a
// limit on each whole request; when those settings cannot be applied, a plain client is used.
// Redirects are not followed (a 3xx is a response like any other); only http and https URLs
// are fetched.
//
// Thread safety: `send` may be called from many threads at once.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/version.hpp"

namespace tw::app {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Replaces the client's limit on the whole request for this one (long downloads).
  std::optional<std::chrono::milliseconds> timeout;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // Header names in lower case.
  std::vector<std::pair<std::string, std::string>> headers;
};

// A response taken as it arrives. `head` is called once with the status and the headers (names
// in lower case) before any of the body; `chunk` for each piece of the body, in order. A
// callback that returns false ends the transfer, which then fails.
struct HttpStreamSink {
  std::function<bool(long status, const std::vector<std::pair<std::string, std::string>>& headers)> head;
  std::function<bool(std::string_view chunk)> chunk;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Any HTTP status is a response; only a transport failure (resolve, connect, TLS, time-out)
  // is an error, carrying the transport's own description.
  virtual std::expected<HttpResponse, std::string> send(const HttpRequest& request) = 0;
  // The same request with the body handed to `sink` piece by piece instead of kept. This
  // default takes the whole response from `send` and hands it on in one piece.
  virtual std::expected<void, std::string> stream(const HttpRequest& request, const HttpStreamSink& sink);
};

struct HttpClientOptions {
  std::string user_agent = "TWLauncher/" TW_VERSION;
  std::chrono::milliseconds total_timeout{15000};
};

std::unique_ptr<HttpClient> make_http_client(const HttpClientOptions& options = {});

// False for settings that cannot be applied as given: a negative limit (it would be read as a
// huge unsigned one) or a user agent with control characters (it would inject header lines).
// The client then runs with neither.
bool http_settings_usable(const HttpClientOptions& options);

}  // namespace tw::app
