#include "bridge/thread_task_runner.hpp"

#include <algorithm>

namespace tw::bridge {
namespace {
// The pool a thread belongs to, so nested blocking work does not wait for a slot it holds.
thread_local const ThreadTaskRunner* current_pool = nullptr;
}  // namespace

size_t ThreadTaskRunner::default_blocking_limit() {
  return std::max<size_t>(4, 2 * static_cast<size_t>(std::thread::hardware_concurrency()));
}

ThreadTaskRunner::ThreadTaskRunner(size_t blocking_limit) : blocking_limit_(std::max<size_t>(1, blocking_limit)) {}

ThreadTaskRunner::~ThreadTaskRunner() {
  join_all();
  {
    std::lock_guard lock(pool_mu_);
    stopping_ = true;
  }
  pool_cv_.notify_all();
  for (auto& t : pool_) t.join();
}

void ThreadTaskRunner::reap_finished_locked() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void ThreadTaskRunner::spawn(std::function<void()> task) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(tasks_mu_);
  reap_finished_locked();
  std::thread thread([task = std::move(task), done] {
    try {
      task();
    } catch (...) {
      // Tasks report through their own replies; an escaped exception must not end the process.
    }
    done->store(true);
  });
  workers_.push_back(Worker{std::move(thread), std::move(done)});
}

void ThreadTaskRunner::join_all() {
  for (;;) {
    std::list<Worker> running;
    {
      std::lock_guard lock(tasks_mu_);
      if (workers_.empty()) return;
      running.swap(workers_);
    }
    // Tasks may spawn more while we wait; the loop picks those up.
    for (auto& w : running) w.thread.join();
  }
}

void ThreadTaskRunner::run_blocking(const std::function<void()>& work) {
  if (current_pool == this) {
    work();
    return;
  }
  BlockingJob job{&work, nullptr};
  run_jobs(std::span(&job, 1));
  if (job.error) std::rethrow_exception(job.error);
}

void ThreadTaskRunner::run_blocking_each(size_t count, const std::function<void(size_t)>& work) {
  if (current_pool == this) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::vector<std::function<void()>> pieces;
  pieces.reserve(count);
  for (size_t i = 0; i < count; ++i) pieces.emplace_back([&work, i] { work(i); });
  std::vector<BlockingJob> jobs;
  jobs.reserve(count);
  for (const auto& piece : pieces) jobs.push_back(BlockingJob{&piece, nullptr});
  run_jobs(jobs);
  for (const auto& job : jobs) {
    if (job.error) std::rethrow_exception(job.error);
  }
}

void ThreadTaskRunner::run_jobs(std::span<BlockingJob> jobs) {
  if (jobs.empty()) return;
  std::unique_lock lock(pool_mu_);
  for (auto& job : jobs) queue_.push_back(&job);
  // Idle threads take what they can; new ones are started for the rest, up to the bound.
  size_t wanted = jobs.size() > idle_ ? jobs.size() - idle_ : 0;
  while (wanted > 0 && pool_.size() < blocking_limit_) {
    try {
      pool_.emplace_back([this] { pool_loop(); });
    } catch (...) {
      break;
    }
    --wanted;
  }
  if (pool_.empty()) {
    // No thread at all could be started: run the jobs here.
    for (auto& job : jobs) {
      std::erase(queue_, &job);
      lock.unlock();
      try {
        (*job.work)();
      } catch (...) {
        job.error = std::current_exception();
      }
      lock.lock();
      job.finished = true;
    }
    return;
  }
  pool_cv_.notify_all();
  done_cv_.wait(lock, [&] { return std::ranges::all_of(jobs, [](const BlockingJob& j) { return j.finished; }); });
}

void ThreadTaskRunner::pool_loop() {
  current_pool = this;
  std::unique_lock lock(pool_mu_);
  for (;;) {
    ++idle_;
    pool_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping
    BlockingJob* job = queue_.front();
    queue_.pop_front();
    lock.unlock();
    try {
      (*job->work)();
    } catch (...) {
      job->error = std::current_exception();
    }
    lock.lock();
    job->finished = true;
    done_cv_.notify_all();
  }
}

}  // namespace tw::bridge
