#include "browser_window/held_events.hpp"

namespace tw::browser_window {

void HeldEvents::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(mu_);
  // Behind held events, or with no reader: keep it, so the order stays as emitted.
  if (!held_.empty() || hub_.subscriber_count() == 0) {
    if (held_.size() == kLimit) held_.pop_front();  // the oldest goes first
    held_.emplace_back(std::string(event), payload);
    return;
  }
  hub_.emit(event, payload);
}

void HeldEvents::stream_opened() {
  std::lock_guard lock(mu_);
  if (hub_.subscriber_count() == 0) return;
  for (const auto& [event, payload] : held_) hub_.emit(event, payload);
  held_.clear();
}

}  // namespace tw::browser_window
