// The directory pacer's bookings: requests booked from many threads at once never crowd either
// window, and a turn is never given back earlier than a booking already made.
#include "app/servers/directory_pacer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace tw::app {
namespace {

using namespace std::chrono_literals;
using TimePoint = DirectoryPacer::TimePoint;

// The most bookings found in any window of `window` ending at one of them.
size_t crowd(std::vector<TimePoint> times, std::chrono::milliseconds window) {
  std::sort(times.begin(), times.end());
  size_t most = 0;
  for (size_t end = 0, start = 0; end < times.size(); ++end) {
    while (times[start] <= times[end] - window) ++start;
    most = std::max(most, end - start + 1);
  }
  return most;
}

TEST(DirectoryPacer, BookingsFromManyThreadsKeepBothWindows) {
  for (const DirectoryLimits limits : {kDirectoryLimitsAnonymous, kDirectoryLimitsWithToken}) {
    DirectoryPacer pacer;
    const TimePoint now{};
    std::vector<std::vector<TimePoint>> booked(8);
    std::vector<std::thread> threads;
    for (auto& mine : booked) {
      threads.emplace_back([&pacer, &mine, now, limits] {
        for (int i = 0; i < 50; ++i) mine.push_back(pacer.book(now, limits));
      });
    }
    for (auto& t : threads) t.join();
    std::vector<TimePoint> all;
    for (const auto& mine : booked) {
      EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end())) << "one thread's turns come in order";
      all.insert(all.end(), mine.begin(), mine.end());
    }
    EXPECT_EQ(crowd(all, 1000ms), limits.per_second);
    EXPECT_EQ(crowd(all, 60000ms), limits.per_minute);
  }
}

TEST(DirectoryPacer, ARequestAfterAQuietSpellGoesAtOnce) {
  DirectoryPacer pacer;
  const TimePoint start{};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(pacer.book(start, kDirectoryLimitsAnonymous), start);
  EXPECT_EQ(pacer.book(start, kDirectoryLimitsAnonymous), start + 1000ms + kDirectoryWindowSlack);
  const TimePoint later = start + 5min;
  EXPECT_EQ(pacer.book(later, kDirectoryLimitsAnonymous), later);
  // A count from the directory that is not below this client's own holds nothing back.
  pacer.observe_remaining(later, 59, kDirectoryLimitsAnonymous);
  EXPECT_EQ(pacer.book(later, kDirectoryLimitsAnonymous), later);
}

}  // namespace
}  // namespace tw::app
