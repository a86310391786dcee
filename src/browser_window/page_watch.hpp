// When the browser window has gone. The browser is a program of its own whose process may
// outlive the window (or belong to a browser that was already running), so the page's event
// stream is what tells: the page holds one open for as long as it is shown.
//
// The page counts as gone when no stream has been open for kGrace after the last one ended:
// 10 s covers a reload (the stream ends with the old document and the new one opens it
// within a second or two) and the browser's own reconnection after a dropped stream (3 s),
// while the launcher still ends soon after its window is closed. A window that never connects
// counts as gone after kFirstConnect (a cold start of the browser with a new profile takes a
// few seconds; a window closed before its page loaded never connects).
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tw::browser_window {

class PageWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kGrace{10};
  static constexpr std::chrono::seconds kFirstConnect{60};

  // The number of open streams changed.
  void streams_changed(int open);
  // A window was opened (again): it has kFirstConnect to connect.
  void window_opened();
  // Open streams now.
  bool connected() const;
  // Ends `wait_until_gone` at once (a termination request).
  void stop();
  // Blocks until the page is gone or `stop` was called. True when the page is gone.
  bool wait_until_gone();

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int open_ = 0;
  Clock::time_point deadline_ = Clock::now() + kFirstConnect;  // meaningful while open_ == 0
  bool stopped_ = false;
};

}  // namespace tw::browser_window
