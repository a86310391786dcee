// The browser window's event sink: events go to the open event streams; while none is open (the
// browser is still starting, or the page is reloading) they are held, up to kLimit, and sent
// once the next stream opens, in order. A join link on the command line or from a second start
// thus reaches the page that opens for it.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "bridge/event_hub.hpp"

namespace tw::browser_window {

class HeldEvents final : public app::EventSink {
 public:
  static constexpr size_t kLimit = 64;

  explicit HeldEvents(bridge::EventHub& hub) : hub_(hub) {}

  void emit(std::string_view event, const Json& payload) override;
  // A stream has opened: sends what was held.
  void stream_opened();

 private:
  bridge::EventHub& hub_;
  std::mutex mu_;
  std::deque<std::pair<std::string, Json>> held_;
};

}  // namespace tw::browser_window
