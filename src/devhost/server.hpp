// The devhost's loopback HTTP server: the bridge and the event channel of the window, over
// HTTP on 127.0.0.1 so that browser tests drive the real native side.
//
//   POST /api/invoke/<command>   Authorization: Bearer TOKEN; body: JSON object or empty
//                                → 200 {"ok":true,"result":…} | {"ok":false,"error":"…"}
//   GET  /api/events?token=TOKEN → text/event-stream, one message per event
//   POST /api/second-start       Authorization: Bearer TOKEN; body {"args":[…]}
//                                → the second-instance path (nothing to raise) → 200 {"ok":true,"result":null}
//   POST /api/update/check       Authorization: Bearer TOKEN → 200 {"ok":true,"result":{available,…}}
//   POST /api/update/install     Authorization: Bearer TOKEN; installs the last check's offer, its
//                                download events sent as "update-download" events
//                                → 200 {"ok":true,"result":null} | {"ok":false,"error":"…"}
//   POST /api/restart            Authorization: Bearer TOKEN; the page asks for a restart, which
//                                is counted, not performed → 200 {"ok":true,"result":null}
//   GET  /api/restarts           Authorization: Bearer TOKEN → 200 {"ok":true,"result":COUNT}
//   GET  /api/secrets            Authorization: Bearer TOKEN; only with in-memory secrets
//                                → 200 {"ok":true,"result":{name: value, …}}; 404 otherwise
//   GET  any other path          → the page's file, or index.html with the shell script for
//                                  a route (single-page fallback); 404 for a missing file
// A missing or wrong token → 401. A request with an Origin header other than the devhost's own
// origin → 403, before anything else, so other web sites cannot drive it from a browser.
//
// Thread safety: `run` blocks on one thread; `stop` may be called from any other.
#pragma once

#include <httplib.h>

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/json.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/executor.hpp"
#include "bridge/update_host.hpp"
#include "devhost/page.hpp"

namespace tw::devhost {

class Server {
 public:
  // `ui_dir`: serve the page from this built page folder instead of the embedded one.
  // `secrets`: what GET /api/secrets answers; without it that path is not served. Only the
  // in-memory test store is ever handed in, never the desktop's credential store.
  Server(bridge::Dispatcher& dispatcher, bridge::EventHub& events, bridge::MainThreadExecutor& main_thread,
         std::string token, std::optional<std::filesystem::path> ui_dir = std::nullopt,
         std::function<Json()> secrets = {});

  // The self-updater the page's update calls reach; without one no update is offered.
  void set_update_host(bridge::UpdateHost& updates) { updates_ = &updates; }

  // Binds 127.0.0.1:`port` (0: any free port) and returns the port bound.
  std::expected<int, std::string> bind(int port);
  // Serves until `stop` (returns at once if `stop` came first). False when serving failed.
  bool run();
  // Ends every event stream, then stops accepting; `run` returns once the requests in
  // progress are done. May come before, during or after `run`.
  void stop();

 private:
  void routes();
  bool authorised(const httplib::Request& req) const;

  bridge::Dispatcher& dispatcher_;
  bridge::EventHub& events_;
  bridge::MainThreadExecutor& main_thread_;
  const std::string token_;
  const PageSource page_;
  const std::function<Json()> secrets_;
  std::string origin_;
  int port_ = 0;
  httplib::Server http_;
  std::atomic<bool> started_{false}, stopping_{false}, finished_{false};
  std::atomic<int> open_streams_{0};
  bridge::UpdateHost* updates_ = nullptr;
  std::atomic<int> restarts_{0};
};

}  // namespace tw::devhost
