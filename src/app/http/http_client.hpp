// The one outbound HTTP client, shared by every request of the process (one connection pool,
// DNS cache and TLS session cache). Built once at start with the product's user agent and a
// limit on each whole request; when those settings cannot be applied, a plain client is used.
// Redirects are not followed (a 3xx is a response like any other); only http and https URLs
// are fetched.
//
// Thread safety: `send` may be called from many threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/version.hpp"

namespace tw::app {

// What `send` keeps of a body by default: a misbehaving directory, workshop or update host must
// not exhaust memory.
inline constexpr size_t kHttpMaxBody = size_t{32} << 20;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Replaces the client's limit on the whole request for this one (long downloads).
  std::optional<std::chrono::milliseconds> timeout;
  // Asks for the body exactly as stored ("Accept-Encoding: identity") and decodes nothing, so
  // that its length and bytes are those the server announced (a file that is checked).
  bool identity_encoding = false;
  // The most of the (decoded) body `send` keeps; a larger one fails the request. `stream`
  // leaves the bound to its sink.
  size_t max_body = kHttpMaxBody;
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
  // is an error, carrying the transport's own description, and so is a body past
  // `request.max_body` ("The response is larger than N MiB").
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

// The sink `send` collects a response with: status, headers and body into `response`; a body
// past `max_body` ends the transfer and sets `too_large`.
HttpStreamSink collecting_sink(HttpResponse& response, size_t max_body, bool& too_large);

// The error of a body past `max_body`.
std::string body_too_large_message(size_t max_body);

}  // namespace tw::app
