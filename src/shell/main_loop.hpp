// The GTK main loop as the place where main-thread work runs: a MainThreadExecutor for the
// dispatcher's main-thread commands, and `run_on_main` for everything else that must happen
// there (answering the page's messages, a second start's hand-over).
//
// Thread safety: `run_on_main` and `post` may be called from any thread, before or while the
// loop runs; the work runs on the thread that runs the loop, in the order it was queued.
#pragma once

#include <atomic>
#include <functional>

#include "bridge/executor.hpp"

namespace tw::shell {

void run_on_main(std::function<void()> job);

class MainLoopExecutor final : public bridge::MainThreadExecutor {
 public:
  // Throws std::runtime_error after `stop`.
  void post(std::function<void()> job) override;
  // The loop has ended: later posts are refused rather than queued forever.
  void stop() { stopped_ = true; }

 private:
  std::atomic<bool> stopped_{false};
};

}  // namespace tw::shell
