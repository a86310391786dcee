// EventSink: how native code tells the page that something happened ("deep-link",
// "migrate-progress"). The window evaluates script; the devhost streams server-sent events.
//
// Thread safety: `emit` may be called from any thread.
#pragma once

#include <string_view>

#include "app/json.hpp"

namespace tw::app {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace tw::app
