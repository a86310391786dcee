#include "devhost/test_routes.hpp"

#include "loopback/replies.hpp"

namespace tw::devhost {

void TestRoutes::add(httplib::Server& http, const loopback::Server::Authorise& authorised) {
  using loopback::failure;
  using loopback::ok;
  using loopback::send_json;
  http.Get("/api/restarts", [this, authorised](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) return send_json(res, 401, failure("Unauthorized"));
    send_json(res, 200, ok(restarts_.load()));
  });
  if (secrets_) {
    http.Get("/api/secrets", [this, authorised](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req)) return send_json(res, 401, failure("Unauthorized"));
      send_json(res, 200, ok(secrets_()));
    });
  }
}

}  // namespace tw::devhost
