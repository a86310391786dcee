// Where main-thread commands run. The window posts them to the GTK main loop; the devhost and
// tests use `SerialExecutor`, one dedicated thread, so those commands stay serialised the same
// way.
//
// Thread safety: `post` may be called from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tw::bridge {

class MainThreadExecutor {
 public:
  virtual ~MainThreadExecutor() = default;
  // Queues `job` to run on the main thread after the jobs queued before it. Throws when the
  // main thread no longer takes jobs (the caller must not wait for one that will never run).
  virtual void post(std::function<void()> job) = 0;
};

// One worker thread running posted jobs in order. An exception leaving a job is swallowed so
// the thread survives (the dispatcher already turns handler failures into replies).
class SerialExecutor final : public MainThreadExecutor {
 public:
  SerialExecutor();
  // Runs what is still queued, then joins the thread.
  ~SerialExecutor() override;
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  void post(std::function<void()> job) override;
  // Same as the destructor, for owners that must stop the thread before other members go.
  // Posting afterwards throws std::runtime_error. Not to be called from a job.
  void stop();

 private:
  void run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tw::bridge
