// The HTTP server underneath the loopback server, with bounds that keep slow or oversized
// requests from any local program from starving the page's own:
//
// - every connection is served by a thread of its own, taken from a pool that grows on demand
//   up to `max_connections` (connections beyond it wait for a thread), so a few dozen stalled
//   connections cannot hold every thread;
// - the system queues up to 128 connections not yet accepted (widen_backlog);
// - a request must arrive whole (line, headers and body) within `request_arrival` of its first
//   byte, however slowly it trickles; otherwise its connection is closed;
// - an answer with "Connection: close" (as a refusal made before the body was read says) ends
//   its connection, so an unread body is never taken for the next request.
//
// Thread safety: as httplib::Server.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

namespace tw::loopback {

struct ConnectionLimits {
  std::chrono::milliseconds request_arrival{std::chrono::seconds(5)};
  // Idle time allowed between reads while a request arrives (within `request_arrival`).
  std::chrono::milliseconds read_gap{std::chrono::seconds(5)};
  std::chrono::milliseconds write_gap{std::chrono::seconds(5)};
  size_t max_connections = 256;
};

class BoundedHttpServer : public httplib::Server {
 public:
  explicit BoundedHttpServer(ConnectionLimits limits = {});

  // Connections being served now.
  size_t active_connections() const { return active_; }

  // After binding: lets the system queue more connections than the library's 5 while the
  // accept loop catches up, so a burst (a page opening its connections, or many local
  // clients) is not met with dropped handshakes and a client's one-second retry.
  void widen_backlog();

 private:
  bool process_and_close_socket(socket_t sock) override;

  const ConnectionLimits limits_;
  std::atomic<size_t> active_{0};
};

}  // namespace tw::loopback
