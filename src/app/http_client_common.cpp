// The parts of the HTTP client that its back ends (libcurl, WinHTTP) share.
#include "app/http_client.hpp"

#include <algorithm>

namespace tw::app {

std::expected<void, std::string> HttpClient::stream(const HttpRequest& request, const HttpStreamSink& sink) {
  auto response = send(request);
  if (!response) return std::unexpected(std::move(response.error()));
  if (sink.head && !sink.head(response->status, response->headers)) return std::unexpected("Transfer ended by the receiver");
  if (sink.chunk && !response->body.empty() && !sink.chunk(response->body)) {
    return std::unexpected("Transfer ended by the receiver");
  }
  return {};
}

bool http_settings_usable(const HttpClientOptions& options) {
  if (options.total_timeout.count() < 0) return false;
  return std::none_of(options.user_agent.begin(), options.user_agent.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace tw::app
