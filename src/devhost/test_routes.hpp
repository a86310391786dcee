// The devhost's routes for tests only, beside the shared loopback server's:
//   GET /api/restarts  Authorization: Bearer TOKEN → 200 {"ok":true,"result":COUNT}: how often
//                      the page asked for a restart (the devhost counts instead of restarting)
//   GET /api/secrets   Authorization: Bearer TOKEN; only with in-memory secrets
//                      → 200 {"ok":true,"result":{name: value, …}}; 404 otherwise
//
// Thread safety: `count_restart` and the routes may run on any thread.
#pragma once

#include <atomic>
#include <functional>

#include "app/json.hpp"
#include "loopback/server.hpp"

namespace tw::devhost {

class TestRoutes {
 public:
  // `secrets`: what GET /api/secrets answers; without it that path is not served. Only the
  // in-memory test store is ever handed in, never the desktop's credential store.
  explicit TestRoutes(std::function<Json()> secrets) : secrets_(std::move(secrets)) {}

  void count_restart() { ++restarts_; }
  void add(httplib::Server& http, const loopback::Server::Authorise& authorised);

 private:
  const std::function<Json()> secrets_;
  std::atomic<int> restarts_{0};
};

}  // namespace tw::devhost
