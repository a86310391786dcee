// The JSON replies of the loopback server's API paths: {"ok":true,"result":…} or
// {"ok":false,"error":"…"}, never cached.
#pragma once

#include <httplib.h>

#include <string>

#include "app/json.hpp"

namespace tw::loopback {

inline void send_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

inline Json ok(Json result) {
  Json reply = Json::object();
  reply["ok"] = true;
  reply["result"] = std::move(result);
  return reply;
}

inline Json failure(std::string error) {
  Json reply = Json::object();
  reply["ok"] = false;
  reply["error"] = std::move(error);
  return reply;
}

}  // namespace tw::loopback
