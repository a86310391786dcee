// Lets progress updates through at most once per gap (100 ms: at most 10 a second), so a fast
// loop of small steps does not flood the page with events.
//
// Not thread-safe on its own: callers that report from several threads hold a lock around take.
#pragma once

#include <chrono>

namespace tw::app {

class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressThrottle(std::chrono::milliseconds gap = std::chrono::milliseconds(100)) : gap_(gap) {}

  // True when an update may go out at `now` (and counts it as sent); false when the last one
  // went out less than one gap before.
  bool take(Clock::time_point now) {
    if (sent_ && now - last_ < gap_) return false;
    sent_ = true;
    last_ = now;
    return true;
  }

 private:
  std::chrono::milliseconds gap_;
  bool sent_ = false;
  Clock::time_point last_{};
};

}  // namespace tw::app
