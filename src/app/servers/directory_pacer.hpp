// Keeps the process's requests to the server directory within the directory's published rate
// limits, so that a load of many pages, the watched servers fetched by id and searches typed
// meanwhile wait their turn instead of meeting 429 answers. Every request books a send time
// first; the booking is the earliest moment at which one more request stays within both the
// per-second and the per-minute limit (sliding windows, which also keep within fixed ones).
// The directory's own count of what is left, when it sends one, holds back further requests
// that other clients on the same address or token have used up.
//
// Times are on a monotonic clock that the caller passes in, so tests run on a clock of their
// own and a wall-clock change never shortens or stretches a wait.
//
// Thread safety: every member may be called from any thread (one internal lock, never held
// across a wait).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tw::app {

struct DirectoryLimits {
  uint32_t per_second = 0;
  uint32_t per_minute = 0;
  bool operator==(const DirectoryLimits&) const = default;
};

// The directory's limits for a client without a personal token, and with one.
inline constexpr DirectoryLimits kDirectoryLimitsAnonymous{15, 60};
inline constexpr DirectoryLimits kDirectoryLimitsWithToken{45, 300};

// Added to each window: requests sent exactly a window apart may arrive a little closer
// together than they left.
inline constexpr std::chrono::milliseconds kDirectoryWindowSlack{50};

class DirectoryPacer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Books one request: the earliest time at or after `now` (and not before any earlier
  // booking) at which it keeps within `limits`. The caller waits until then and sends.
  TimePoint book(TimePoint now, DirectoryLimits limits);

  // The directory said at `now` that `remaining` requests are left in its minute: requests it
  // counted beyond this client's own are held against the minute window from `now` on.
  void observe_remaining(TimePoint now, uint64_t remaining, DirectoryLimits limits);

  // Sleeps for `wait` unless the program is closing; false when it is (at once, or once
  // `close` is called during the wait). A turn may be a minute away, and closing must not wait
  // for it.
  bool sleep_for(std::chrono::milliseconds wait);
  void close();
  bool closing() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable woken_;
  bool closing_ = false;
  std::vector<TimePoint> booked_;  // ascending
  std::vector<TimePoint> held_;    // ascending; count against the minute window only
};

}  // namespace tw::app
