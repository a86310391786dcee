// TaskRunner: where task commands and their blocking work run. Each task command gets a worker
// of its own at once (calls are never queued behind each other); blocking work inside a task
// (process runs, hashing, copying) goes to a bounded pool.
//
// Thread safety: all members may be called from any thread.
#pragma once

#include <cstddef>
#include <functional>

namespace tw::app {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Starts `task` on a worker at once.
  virtual void spawn(std::function<void()> task) = 0;
  // Runs `work` on the bounded blocking pool and waits for it.
  virtual void run_blocking(const std::function<void()>& work) = 0;
  // Runs `work(0)` … `work(count - 1)` on the blocking pool, as many at once as it has room for,
  // and waits for all of them; rethrows the first failure once all have ended. This default runs
  // them one after another.
  virtual void run_blocking_each(size_t count, const std::function<void(size_t)>& work) {
    for (size_t i = 0; i < count; ++i) run_blocking([&] { work(i); });
  }
};

}  // namespace tw::app
