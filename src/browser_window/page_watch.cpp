/*
 * One mutex guards the open count, the deadline and the stop flag; each change wakes the waiter,
 * which judges all three afresh.
 */
#include "browser_window/page_watch.hpp"

#include <algorithm>

namespace tw::browser_window {

void PageWatch::streams_changed(int open) {
  std::lock_guard lock(mu_);
  open_ = open;
  // A page that connected has used up its window's first-connect time.
  if (open_ > 0) deadline_ = Clock::time_point::min();
  else deadline_ = std::max(deadline_, Clock::now() + kGrace);
  cv_.notify_all();
}

void PageWatch::window_opened() {
  std::lock_guard lock(mu_);
  // Taking the later time means a reopened window can lengthen a running grace period but not
  // shorten it.
  deadline_ = std::max(deadline_, Clock::now() + kFirstConnect);
  cv_.notify_all();
}

bool PageWatch::connected() const {
  std::lock_guard lock(mu_);
  return open_ > 0;
}

void PageWatch::stop() {
  std::lock_guard lock(mu_);
  stopped_ = true;
  cv_.notify_all();
}

bool PageWatch::wait_until_gone() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (stopped_) return false;
    if (open_ == 0 && Clock::now() >= deadline_) return true;
    // An open stream leaves the deadline in the past, so a timed wait here would spin.
    if (open_ > 0) {
      cv_.wait(lock);
    } else {
      cv_.wait_until(lock, deadline_);
    }
  }
}

}  // namespace tw::browser_window
