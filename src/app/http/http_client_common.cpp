// The parts of the HTTP client that its back ends (libcurl, WinHTTP) share.
#include "app/http/http_client.hpp"

#include <algorithm>

namespace tw::app {

// The body is complete before `head` runs, so refusing there saves no transfer. A missing callback
// is skipped, and an empty body never reaches `chunk`.
std::expected<void, std::string> HttpClient::stream(const HttpRequest& request, const HttpStreamSink& sink) {
  auto response = send(request);
  if (!response) return std::unexpected(std::move(response.error()));
  if (sink.head && !sink.head(response->status, response->headers)) return std::unexpected("Transfer ended by the receiver");
  if (sink.chunk && !response->body.empty() && !sink.chunk(response->body)) {
    return std::unexpected("Transfer ended by the receiver");
  }
  return {};
}

HttpStreamSink collecting_sink(HttpResponse& response, size_t max_body, bool& too_large) {
  return {.head = [&response](long status, const std::vector<std::pair<std::string, std::string>>& headers) {
            response.status = status;
            response.headers = headers;
            return true;
          },
          .chunk = [&response, max_body, &too_large](std::string_view chunk) {
            // Subtracting keeps the check from wrapping as a sum could, and needs `response.body`
            // to start no longer than `max_body`. With a limit of 10 and 8 bytes held, a piece of
            // 2 fits; a piece of 3 is refused whole and the 8 stay.
            if (chunk.size() > max_body - response.body.size()) {
              too_large = true;
              return false;
            }
            response.body.append(chunk);
            return true;
          }};
}

std::string body_too_large_message(size_t max_body) {
  // 33554432 reads "32 MiB", while 1500000 is no whole multiple and reads "1500000 bytes".
  const bool whole_mib = max_body % (size_t{1} << 20) == 0;
  return "The response is larger than " +
         (whole_mib ? std::to_string(max_body >> 20) + " MiB" : std::to_string(max_body) + " bytes");
}

bool http_settings_usable(const HttpClientOptions& options) {
  if (options.total_timeout.count() < 0) return false;
  // Without the cast, a signed char would make UTF-8 bytes negative and so count them as control
  // characters.
  return std::none_of(options.user_agent.begin(), options.user_agent.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace tw::app
