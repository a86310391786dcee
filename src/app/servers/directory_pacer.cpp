#include "app/servers/directory_pacer.hpp"

#include <algorithm>

namespace tw::app {
namespace {

using namespace std::chrono_literals;
using TimePoint = DirectoryPacer::TimePoint;

constexpr auto kSecond = 1000ms + kDirectoryWindowSlack;
constexpr auto kMinute = 60000ms + kDirectoryWindowSlack;

// Entries of an ascending list that still count in the window of length `window` ending at `t`.
template <class List>
auto in_window(List& list, TimePoint t, std::chrono::milliseconds window) {
  return std::upper_bound(list.begin(), list.end(), t - window);
}

}  // namespace

TimePoint DirectoryPacer::book(TimePoint now, DirectoryLimits limits) {
  const uint32_t per_second = std::max<uint32_t>(1, limits.per_second);
  const uint32_t per_minute = std::max<uint32_t>(1, limits.per_minute);
  std::lock_guard lock(mu_);
  TimePoint t = booked_.empty() ? now : std::max(now, booked_.back());
  for (bool moved = true; moved;) {
    moved = false;
    // Per second: the per_second-th latest booking must have left the window.
    if (const auto first = in_window(booked_, t, kSecond); static_cast<size_t>(booked_.end() - first) >= per_second) {
      t = *(booked_.end() - per_second) + kSecond;
      moved = true;
    }
    // Per minute, over bookings and held slots together: wait for enough of the oldest to leave.
    std::vector<TimePoint> minute(in_window(booked_, t, kMinute), booked_.end());
    minute.insert(minute.end(), in_window(held_, t, kMinute), held_.end());
    if (minute.size() >= per_minute) {
      std::sort(minute.begin(), minute.end());
      const TimePoint leaves = minute[minute.size() - per_minute] + kMinute;
      if (leaves > t) {
        t = leaves;
        moved = true;
      }
    }
  }
  booked_.push_back(t);
  // Nothing older than a minute before the newest booking can matter again.
  booked_.erase(booked_.begin(), in_window(booked_, t, kMinute));
  held_.erase(held_.begin(), in_window(held_, t, kMinute));
  return t;
}

void DirectoryPacer::observe_remaining(TimePoint now, uint64_t remaining, DirectoryLimits limits) {
  if (remaining >= limits.per_minute) return;
  const uint64_t used_there = limits.per_minute - remaining;
  std::lock_guard lock(mu_);
  // What this client has sent (or is sending) in the directory's minute, plus what is held.
  const auto sent_end = std::upper_bound(booked_.begin(), booked_.end(), now);
  const uint64_t known = static_cast<uint64_t>(sent_end - in_window(booked_, now, kMinute)) +
                         static_cast<uint64_t>(held_.end() - in_window(held_, now, kMinute));
  if (used_there <= known) return;
  const auto at = std::upper_bound(held_.begin(), held_.end(), now);
  held_.insert(at, used_there - known, now);
}

bool DirectoryPacer::sleep_for(std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  return !woken_.wait_for(lock, wait, [this] { return closing_; });
}

void DirectoryPacer::close() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  woken_.notify_all();
}

bool DirectoryPacer::closing() const {
  std::lock_guard lock(mu_);
  return closing_;
}

}  // namespace tw::app
