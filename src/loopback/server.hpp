// The loopback HTTP server that carries the page and its bridge: the window's bridge and event
// channel over HTTP on 127.0.0.1. The devhost serves browser tests with it; the Windows
// launcher shows its page in the system browser with it.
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
//                                `Hooks::restart` carries out once the reply is sent
//                                → 200 {"ok":true,"result":null}
//   POST /api/open-external      Authorization: Bearer TOKEN; body {"url"}; only with
//                                `Hooks::open_external` → 200 {"ok":true,…} | {"ok":false,"error"}
//   POST /api/pick-folder        Authorization: Bearer TOKEN; body {"title"}; only with
//                                `Hooks::pick_folder` → 200 {"ok":true,"result":path|null}
//   POST /api/session            with `Options::entry_codes` only; body {"code"}: a code from
//                                `issue_entry_code`, good once → 200 and the cookie
//                                "tw_session" (HttpOnly, SameSite=Strict), which then stands
//                                for the token on every path; a wrong or used code → 401
//   routes the owner adds        (`Hooks::extra_routes`, before the catch-alls below)
//   GET  any other path          → the page's file, or index.html with the shell script for
//                                  a route (single-page fallback); 404 for a missing file
// A missing or wrong token → 401. A Host header other than 127.0.0.1:PORT or localhost:PORT
// → 403 (DNS rebinding), and so does a request with an Origin header other than the server's
// own origin, before anything else, so other web sites cannot drive it from a browser. These
// checks and those of the body are made once the headers are in, before any of the body is
// read, and a refused request ends its connection: every POST needs the token (but the session
// exchange, whose one-time code is its credential) and a Content-Length (else 411) of at most
// 1 MiB (else 413; 1 KiB for the session exchange); a Transfer-Encoding (501), a
// Content-Encoding (415) or a method other than GET, HEAD and POST (405) is refused. How large
// and how slow a request's head may be, how long its body may take to arrive and how many
// connections are served at once are bounded (BoundedHttpServer).
//
// Thread safety: `run` blocks on one thread; `stop` may be called from any other. Hooks are
// called on the server's request threads.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/json.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/executor.hpp"
#include "app/update/update_host.hpp"
#include "loopback/bounded_server.hpp"
#include "loopback/page.hpp"

namespace tw::loopback {

class Server {
 public:
  // Checks a request's bearer token; for routes added by the owner.
  using Authorise = std::function<bool(const httplib::Request&)>;

  struct Hooks {
    // What POST /api/restart does, called after its reply has been written.
    std::function<void()> restart;
    // The external opener; without it the path is not served.
    std::function<std::expected<void, std::string>(const std::string& url)> open_external;
    // The folder picker (blocks the request until the player answers; nothing when cancelled);
    // without it the path is not served.
    std::function<std::expected<std::optional<std::string>, std::string>(const std::string& title)> pick_folder;
    // Told the number of open event streams whenever one opens or ends.
    std::function<void(int open_streams)> streams_changed;
    // The owner's own routes, added before the catch-alls.
    std::function<void(httplib::Server&, const Authorise&)> extra_routes;
  };

  struct Options {
    std::string token;
    std::string shell_script;  // the page's `window.__TW_SHELL__`
    // Serve the page from this built page folder instead of the embedded one.
    std::optional<std::filesystem::path> ui_dir;
    // How often an idle event stream sends a comment, which is also how a stream whose reader
    // has gone away is noticed and dropped.
    std::chrono::milliseconds keep_alive{std::chrono::seconds(10)};
    // Replaces the library's options of the listening socket (address reuse) when set.
    std::function<void(socket_t)> socket_options;
    // The page is opened with one-time codes instead of the token (the Windows browser window:
    // an address with the token could end up in a browser's history).
    bool entry_codes = false;
  };

  Server(bridge::Dispatcher& dispatcher, bridge::EventHub& events, bridge::MainThreadExecutor& main_thread,
         Options options, Hooks hooks = {});

  // The self-updater the page's update calls reach; without one no update is offered.
  void set_update_host(app::UpdateHost& updates) { updates_ = &updates; }

  // A fresh one-time code for the page's address (with `Options::entry_codes`). Codes not yet
  // used stay good until a few newer ones have been issued. Error: no random source.
  std::expected<std::string, std::string> issue_entry_code();

  // Binds 127.0.0.1:`port` (0: any free port) and returns the port bound.
  std::expected<int, std::string> bind(int port);
  // Serves until `stop` (returns at once if `stop` came first). False when serving failed.
  bool run();
  // Ends every event stream, then stops accepting; `run` returns once the requests in
  // progress are done. May come before, during or after `run`.
  void stop();

 private:
  void routes();
  void shell_routes();
  void event_route();
  bool authorised(const httplib::Request& req) const;
  bool has_session_cookie(const httplib::Request& req) const;
  void session_route();

  bridge::Dispatcher& dispatcher_;
  bridge::EventHub& events_;
  bridge::MainThreadExecutor& main_thread_;
  const Options options_;
  const Hooks hooks_;
  const PageSource page_;
  std::string origin_;
  int port_ = 0;
  BoundedHttpServer http_;
  std::atomic<bool> started_{false}, stopping_{false}, finished_{false};
  std::atomic<int> open_streams_{0};
  app::UpdateHost* updates_ = nullptr;
  std::mutex codes_mu_;
  std::deque<std::string> codes_;  // issued and not yet used, oldest first
};

}  // namespace tw::loopback
