// ThreadTaskRunner: the real TaskRunner. Every spawned task gets a thread of its own at once,
// so two task commands never wait for each other. Blocking work goes to a pool of at most
// `blocking_limit` threads, started on demand and kept for reuse.
//
// Finished task threads are joined the next time a task is spawned; `join_all` (and the
// destructor) waits for every task still running, so nothing outlives the state it uses.
//
// Thread safety: every member may be called from any thread, including from inside a task.
// `run_blocking` called from a pool thread runs the work inline (it already holds a slot).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "app/task_runner.hpp"

namespace tw::bridge {

class ThreadTaskRunner final : public app::TaskRunner {
 public:
  // max(4, 2 × the number of cores).
  static size_t default_blocking_limit();

  explicit ThreadTaskRunner(size_t blocking_limit = default_blocking_limit());
  ~ThreadTaskRunner() override;
  ThreadTaskRunner(const ThreadTaskRunner&) = delete;
  ThreadTaskRunner& operator=(const ThreadTaskRunner&) = delete;

  // Throws std::system_error when no thread can be created (the dispatcher reports it).
  void spawn(std::function<void()> task) override;
  // Rethrows whatever `work` threw, on the calling thread.
  void run_blocking(const std::function<void()>& work) override;
  // From a pool thread the pieces run inline, one after another (the caller holds a slot).
  void run_blocking_each(size_t count, const std::function<void(size_t)>& work) override;

  // Waits until every spawned task has finished, including tasks spawned meanwhile.
  void join_all();
  size_t blocking_limit() const { return blocking_limit_; }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  struct BlockingJob {
    const std::function<void()>* work;
    std::exception_ptr error;
    bool finished = false;
  };

  void reap_finished_locked();
  // Queues the jobs, starts threads for them up to the bound, waits until all have finished.
  void run_jobs(std::span<BlockingJob> jobs);
  void pool_loop();

  // Task threads.
  std::mutex tasks_mu_;
  std::list<Worker> workers_;

  // Blocking pool.
  const size_t blocking_limit_;
  std::mutex pool_mu_;
  std::condition_variable pool_cv_;    // work queued or stopping
  std::condition_variable done_cv_;    // a job finished
  std::deque<BlockingJob*> queue_;
  std::vector<std::thread> pool_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tw::bridge
