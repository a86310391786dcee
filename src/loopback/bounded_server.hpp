// The HTTP server underneath the loopback server, with bounds that keep slow, silent or oversized
// requests from any local program from starving the page's own or growing the process:
//
// - one thread accepts connections and holds them, without a thread each, until a request's
//   line and headers have arrived whole (a waiting room of at most `max_waiting`; when it is
//   full the longest waiting goes). The request line must be in within `request_line` of the
//   connection's start, the line and headers within `request_arrival`, and together they may
//   not pass `head_limit` bytes (else 431). The library sees only a complete, bounded head;
//   whether its body may be read is then up to the pre-routing handler.
// - a request whose head is in is served by a thread of a pool that grows on demand up to
//   `max_connections`; when every one is busy the connection is closed at once (503), never
//   queued. A connection kept alive waits on its thread for its next request, with the same
//   bounds, and gives the thread up as soon as the pool is full.
// - the body must arrive within `request_arrival` of the request's first byte, however slowly
//   it trickles; otherwise its connection is closed;
// - an answer with "Connection: close" (as a refusal made before the body was read says) ends
//   its connection, so an unread body is never taken for the next request.
//
// Thread safety: `serve` blocks on one thread; `stop` may be called from any other. Otherwise as
// httplib::Server.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace tw::loopback {

struct ConnectionLimits {
  std::chrono::milliseconds request_line{std::chrono::seconds(1)};
  std::chrono::milliseconds request_arrival{std::chrono::seconds(5)};
  // Idle time allowed between reads while a body arrives (within `request_arrival`).
  std::chrono::milliseconds read_gap{std::chrono::seconds(5)};
  std::chrono::milliseconds write_gap{std::chrono::seconds(5)};
  size_t head_limit = 16 * 1024;
  size_t max_connections = 256;
  size_t max_waiting = 512;
};

class BoundedHttpServer : public httplib::Server {
 public:
  explicit BoundedHttpServer(ConnectionLimits limits = {});

  // After binding: lets the system queue more connections than the library's 5 while the
  // accept loop catches up, so a burst (a page opening its connections, or many local
  // clients) is not met with dropped handshakes and a client's one-second retry.
  void widen_backlog();

  // Accepts and serves on the bound socket until `stop`. False when accepting failed.
  bool serve();
  // Ends `serve` (it returns once the requests in progress are done). Hides the library's.
  void stop();
  // Whether `serve` is running. Hides the library's.
  bool is_running() const { return running_; }

 private:
  class Pool;
  struct Waiting;

  // On a pool thread: serves the connection whose first request head (and perhaps more) is
  // `head`, the rest of that request due by `due`.
  void serve_connection(Pool& pool, socket_t sock, std::string head, std::chrono::steady_clock::time_point due);

  const ConnectionLimits limits_;
  std::atomic<bool> running_{false}, stopping_{false};
};

}  // namespace tw::loopback
