#include "loopback/server.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>

#include "bridge/link_intake.hpp"
#include "bridge/shell_script.hpp"
#include "bridge/external_links.hpp"
#include "loopback/host_check.hpp"
#include "loopback/replies.hpp"
#include "loopback/token.hpp"
#include "page/page_security.hpp"
#include "tw/core/strict_json.hpp"

namespace tw::loopback {
namespace {

// Command arguments are small JSON; a larger body is refused before it is read.
constexpr size_t kMaxBody = 1024 * 1024;
// One-time codes kept unused at most (a window opened again gets a new one).
constexpr size_t kMaxEntryCodes = 8;
// Written by the session route and looked for by `has_session_cookie`; the two must agree on the
// name.
constexpr char kSessionCookie[] = "tw_session";

// The session exchange's body is {"code":"…"} with one code.
constexpr size_t kMaxSessionBody = 1024;

// Whether a Content-Length value is a number no larger than `bound`.
bool within_body_bound(std::string_view value, size_t bound) {
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  return ec == std::errc() && end == value.data() + value.size() && n <= bound;
}

// The request body as JSON; an empty body is "no arguments" (null).
std::expected<Json, std::string> body_json(const httplib::Request& req) {
  if (req.body.empty()) return Json();
  auto parsed = core::json::parse_strict(req.body);
  if (!parsed) return std::unexpected("Malformed request body (" + parsed.error() + ")");
  return std::move(*parsed);
}

}  // namespace

// `page_` is built from `options_`, so `options_` must stay declared before it in the class. The
// handlers capture `this` and read `port_` and `origin_` on each request, which is why the routes
// can be registered before `bind` has set either.
Server::Server(bridge::Dispatcher& dispatcher, bridge::EventHub& events, bridge::MainThreadExecutor& main_thread,
               Options options, Hooks hooks)
    : dispatcher_(dispatcher),
      events_(events),
      main_thread_(main_thread),
      options_(std::move(options)),
      hooks_(std::move(hooks)),
      page_(options_.shell_script, options_.ui_dir) {
  http_.set_payload_max_length(kMaxBody);
  http_.set_tcp_nodelay(true);  // replies go out in two writes; do not wait for delayed ACKs
  http_.set_keep_alive_timeout(2);  // bounds how long stop() waits for idle connections
  if (options_.socket_options) http_.set_socket_options(options_.socket_options);
  routes();
}

// Call before `run`: `port_` and `origin_` are plain members, written here while no request thread
// reads them yet. A failed bind leaves `bound` at -1 and both members untouched.
std::expected<int, std::string> Server::bind(int port) {
  int bound = -1;
  if (port == 0) {
    bound = http_.bind_to_any_port("127.0.0.1");
  } else if (http_.bind_to_port("127.0.0.1", port)) {
    bound = port;
  }
  if (bound <= 0) return std::unexpected("Cannot listen on 127.0.0.1:" + std::to_string(port));
  http_.widen_backlog();
  origin_ = "http://127.0.0.1:" + std::to_string(bound);
  port_ = bound;
  return bound;
}

bool Server::run() {
  started_ = true;
  const bool ok = stopping_ ? true : http_.serve();
  finished_ = true;
  return ok;
}

void Server::stop() {
  events_.close();  // stream handlers end their responses, freeing their threads
  // Let them finish writing first: once the library is stopping it abandons a response
  // mid-stream, and the reader sees a broken stream instead of its end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The count falls in each stream's release callback. After two seconds the wait is given up, so
  // a reader that has stalled cannot hold up the shutdown.
  while (open_streams_ > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stopping_ = true;
  if (!started_) return;  // run() will see stopping_ and not listen
  // The library's stop() does nothing until its accept loop is running, so a stop that comes
  // right after run() began must wait for that (or for run() to have given up).
  while (!http_.is_running() && !finished_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  http_.stop();
}

bool Server::authorised(const httplib::Request& req) const {
  // Kept in a named string because the views below point into it. A missing header reads as empty,
  // fails the prefix test and leaves the decision to the cookie.
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (std::string_view(header).starts_with(kBearer) &&
      token_equals(std::string_view(header).substr(kBearer.size()), options_.token)) {
    return true;
  }
  return has_session_cookie(req);
}

bool Server::has_session_cookie(const httplib::Request& req) const {
  if (!options_.entry_codes) return false;
  const std::string cookies = req.get_header_value("Cookie");
  const std::string name = std::string(kSessionCookie) + "=";
  // Walks the `;`-separated pairs. For "a=1; tw_session=X" the first round sees "a=1" and moves
  // `at` to 4; the second finds no `;`, takes the rest and strips its leading space. A pair with
  // the right name but a wrong value does not end the search.
  for (size_t at = 0; at < cookies.size();) {
    size_t end = cookies.find(';', at);
    if (end == std::string::npos) end = cookies.size();
    std::string_view pair = std::string_view(cookies).substr(at, end - at);
    while (pair.starts_with(' ')) pair.remove_prefix(1);
    if (pair.starts_with(name) && token_equals(pair.substr(name.size()), options_.token)) return true;
    at = end + 1;
  }
  return false;
}

std::expected<std::string, std::string> Server::issue_entry_code() {
  auto code = make_token();
  if (!code) return code;
  std::lock_guard lock(codes_mu_);
  codes_.push_back(*code);
  // With eight codes held, a ninth is added at the back and the oldest, at the front, stops
  // working.
  if (codes_.size() > kMaxEntryCodes) codes_.pop_front();
  return code;
}

// The pre-routing handler lets this one POST under /api/ through without a token, since its caller
// has only a code to show. The code check below is therefore what guards the cookie.
void Server::session_route() {
  if (!options_.entry_codes) return;
  http_.Post("/api/session", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = body_json(req);
    // Null for a malformed or empty body, a non-object or a missing key, all of which end in the
    // same 401. The pointer looks into `body`, so `body` must outlive it.
    const Json* code = body && body->is_object() && body->contains("code") ? &(*body)["code"] : nullptr;
    bool known = false;
    if (code && code->is_string()) {
      // Finding and erasing happen under one lock; otherwise two requests with the same code could
      // both be accepted.
      std::lock_guard lock(codes_mu_);
      for (auto it = codes_.begin(); it != codes_.end(); ++it) {
        if (token_equals(code->get_ref<const std::string&>(), *it)) {
          codes_.erase(it);  // good once: a copied address opens nothing
          known = true;
          break;
        }
      }
    }
    if (!known) return send_json(res, 401, failure("Unauthorized"));
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + options_.token +
                                     "; Path=/; HttpOnly; SameSite=Strict");
    send_json(res, 200, ok(nullptr));
  });
}

// A path without its hook is not registered, so a POST to it falls through to the /api catch-all
// and gets 404. Bad arguments are answered with status 200 and `ok` false, as a failed command is.
void Server::shell_routes() {
  if (hooks_.open_external) {
    http_.Post("/api/open-external", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req)) return send_json(res, 401, failure("Unauthorized"));
      auto body = body_json(req);
      if (!body) return send_json(res, 200, failure(body.error()));
      // The object test comes first because `[]` with a key throws on an array or a string. On an
      // object, a missing `url` is inserted as null and so fails the string test too.
      if (!body->is_object() || !(*body)["url"].is_string()) return send_json(res, 200, failure("`url` must be a string"));
      const std::string url = (*body)["url"].get<std::string>();
      if (!bridge::opens_outside(url)) {
        return send_json(res, 200, failure("Cannot open " + url +
                                           " (only http, https, mailto and tel addresses open outside the launcher)"));
      }
      auto opened = hooks_.open_external(url);
      send_json(res, 200, opened ? ok(nullptr) : failure(std::move(opened.error())));
    });
  }
  if (hooks_.pick_folder) {
    http_.Post("/api/pick-folder", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req)) return send_json(res, 401, failure("Unauthorized"));
      auto body = body_json(req);
      if (!body) return send_json(res, 200, failure(body.error()));
      std::string title;
      if (body->is_object() && body->contains("title")) {
        if (!(*body)["title"].is_string()) return send_json(res, 200, failure("`title` must be a string"));
        title = (*body)["title"].get<std::string>();
      }
      auto folder = hooks_.pick_folder(title);
      if (!folder) return send_json(res, 200, failure(std::move(folder.error())));
      // Two layers are unwrapped: the outer one held an error, handled above, and the inner one is
      // empty when the player cancelled, which becomes a null result.
      send_json(res, 200, ok(*folder ? Json(std::move(**folder)) : Json()));
    });
  }
}

void Server::event_route() {
  http_.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
    // The token may come in the query because a browser's EventSource cannot set an Authorization
    // header.
    if (!token_equals(req.get_param_value("token"), options_.token) && !has_session_cookie(req)) {
      return send_json(res, 401, failure("Unauthorized"));
    }
    auto stream = events_.subscribe();
    const int open = ++open_streams_;
    if (hooks_.streams_changed) hooks_.streams_changed(open);
    res.set_header("Cache-Control", "no-store");
    // The library calls the provider again and again until it returns false or the sink is done;
    // `mutable` lets `greeted` persist between calls. The provider shares `stream` with the
    // release callback below.
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream, keep_alive = options_.keep_alive, greeted = false](size_t, httplib::DataSink& sink) mutable {
          // The first comment tells the reader the subscription is in place.
          if (!greeted) {
            greeted = true;
            constexpr std::string_view kHello = ": connected\n\n";
            return sink.write(kHello.data(), kHello.size());
          }
          std::string message;
          // Blocks this request's thread for up to `keep_alive`. A failed write, of a message or a
          // ping, returns false, which ends the response.
          switch (stream->next(keep_alive, message)) {
            case bridge::EventHub::Subscription::Status::Message:
              return sink.write(message.data(), message.size());
            case bridge::EventHub::Subscription::Status::Timeout: {
              constexpr std::string_view kPing = ": keep-alive\n\n";
              return sink.write(kPing.data(), kPing.size());
            }
            case bridge::EventHub::Subscription::Status::Closed:
              // Ends the chunked body properly, so the reader sees a finished response rather than
              // a cut connection.
              sink.done();
              return true;
          }
          return false;
        },
        [this, stream](bool) {
          // Runs however the response ended, hence the ignored flag, and balances the increment
          // made on subscribing. Without it `stop` would sit out its full deadline.
          events_.unsubscribe(stream);
          const int open = --open_streams_;
          if (hooks_.streams_changed) hooks_.streams_changed(open);
        });
  });
}

void Server::routes() {
  http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // A refusal here leaves any body unread, so it also ends the connection.
    res.set_header("Connection", "close");
    const auto refuse = [&res](int status, std::string why) {
      send_json(res, status, failure(std::move(why)));
      return httplib::Server::HandlerResponse::Handled;
    };
    if (!host_allowed(req.get_header_value("Host"), port_)) return refuse(403, "Forbidden host");
    if (req.has_header("Origin") && req.get_header_value("Origin") != origin_) return refuse(403, "Forbidden origin");
    // Runs once the headers are in and before any of the body is read. The library would read
    // a chunked body, one without a length (to the end of the stream) or a compressed one
    // whole, whatever its size: only a body of announced length within the bound is read,
    // and only for a POST that carries the token. The session exchange carries a one-time
    // code in its body instead, and that body is tiny.
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") return refuse(405, "Method not allowed");
    if (req.has_header("Transfer-Encoding")) return refuse(501, "Transfer-Encoding is not accepted");
    if (req.has_header("Content-Encoding")) return refuse(415, "Content-Encoding is not accepted");
    const bool session = options_.entry_codes && req.method == "POST" && req.path == "/api/session";
    if (req.method == "POST" && !session && !authorised(req)) return refuse(401, "Unauthorized");
    if (req.method == "POST" && !req.has_header("Content-Length")) return refuse(411, "Length required");
    if (req.has_header("Content-Length") &&
        !within_body_bound(req.get_header_value("Content-Length"), session ? kMaxSessionBody : kMaxBody)) {
      return refuse(413, "Request body too large");
    }
    res.headers.erase("Connection");
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http_.Post(R"(/api/invoke/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) return send_json(res, 401, failure("Unauthorized"));
    auto args = body_json(req);
    if (!args) return send_json(res, 200, failure(args.error()));

    // The reply may come from another thread; this request's thread waits for it.
    auto promise = std::make_shared<std::promise<bridge::CommandResult>>();
    auto future = promise->get_future();
    dispatcher_.invoke(req.matches[1].str(), *args,
                       [promise](bridge::CommandResult result) { promise->set_value(std::move(result)); });
    bridge::CommandResult result = future.get();
    send_json(res, 200, result ? ok(std::move(*result)) : failure(std::move(result.error())));
  });

  http_.Post("/api/second-start", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) return send_json(res, 401, failure("Unauthorized"));
    auto body = body_json(req);
    if (!body) return send_json(res, 200, failure(body.error()));
    std::vector<std::string> args;
    const Json* list = body->is_object() && body->contains("args") ? &(*body)["args"] : nullptr;
    if (list && !list->is_array()) return send_json(res, 200, failure("`args` must be an array of strings"));
    if (list) {
      for (const Json& a : *list) {
        if (!a.is_string()) return send_json(res, 200, failure("`args` must be an array of strings"));
        args.push_back(a.get<std::string>());
      }
    }
    // Like a second start reaching the window: handled on the main thread. No window to raise.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    main_thread_.post([this, args = std::move(args), done] {
      bridge::handle_second_instance(args, {}, events_);
      done->set_value();
    });
    finished.get();
    send_json(res, 200, ok(nullptr));
  });

  http_.Post("/api/update/check", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) return send_json(res, 401, failure("Unauthorized"));
    if (!updates_) return send_json(res, 200, ok(Json{{"available", false}, {"configured", false}}));  // no updater here
    auto promise = std::make_shared<std::promise<bridge::CommandResult>>();
    auto future = promise->get_future();
    updates_->check_update([promise](bridge::CommandResult result) { promise->set_value(std::move(result)); });
    bridge::CommandResult result = future.get();
    send_json(res, 200, result ? ok(std::move(*result)) : failure(std::move(result.error())));
  });

  http_.Post("/api/update/install", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) return send_json(res, 401, failure("Unauthorized"));
    if (!updates_) return send_json(res, 200, failure("No update pending."));
    auto promise = std::make_shared<std::promise<bridge::CommandResult>>();
    auto future = promise->get_future();
    updates_->install_update([this](const Json& event) { events_.emit("update-download", event); },
                             [promise](bridge::CommandResult result) { promise->set_value(std::move(result)); });
    bridge::CommandResult result = future.get();
    send_json(res, 200, result ? ok(std::move(*result)) : failure(std::move(result.error())));
  });

  http_.Post("/api/restart", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) return send_json(res, 401, failure("Unauthorized"));
    send_json(res, 200, ok(nullptr));
    if (hooks_.restart) hooks_.restart();
  });

  shell_routes();
  session_route();
  event_route();
  if (hooks_.extra_routes) hooks_.extra_routes(http_, [this](const httplib::Request& req) { return authorised(req); });

  // Any other API path is an error, not the page.
  auto no_such_api = [](const httplib::Request&, httplib::Response& res) {
    send_json(res, 404, failure("Not found"));
  };
  http_.Get(R"(/api(/.*)?)", no_such_api);
  http_.Post(R"(/api(/.*)?)", no_such_api);

  http_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    // For browsers that predate the policy's framing rule.
    res.set_header("X-Frame-Options", "DENY");
    auto page = page_.respond(req.path);
    if (!page) {
      res.status = 404;
      res.set_header("Content-Security-Policy", page::content_security_policy());
      res.set_content("Not found", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Content-Security-Policy", page->policy);
    res.set_content(std::move(page->body), page->mime);
  });
}

}  // namespace tw::loopback
