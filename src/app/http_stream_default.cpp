#include "app/http_client.hpp"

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

}  // namespace tw::app
