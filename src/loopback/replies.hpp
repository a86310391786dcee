// The JSON replies of the loopback server's API paths: {"ok":true,"result":…} or
// {"ok":false,"error":"…"}, never cached.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include <httplib.h>

#include "app/json.hpp"

namespace tw::loopback {

inline void send_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // Sent through a provider of known length, which the library never compresses: on loopback
  // compression only costs time, and its Brotli at the default quality took seconds for the
  // megabytes of a kept server list.
  auto text = std::make_shared<std::string>(body.dump(-1, ' ', false, Json::error_handler_t::replace));
  res.set_content_provider(text->size(), "application/json",
                           [text](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(text->data() + offset, std::min(length, text->size() - offset));
                           });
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
