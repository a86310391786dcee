// The bounded-parallel helper: never more than the limit in flight, the limit actually reached,
// results in completion order with their keys, failures surfacing to the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bounded.hpp"

namespace tw::app {
namespace {

using namespace std::chrono_literals;

// Counts calls in flight. Each call holds its slot until `target` calls were in flight at
// once (or a generous deadline passes), so the peak shows the helper's real bound.
class FlightRecorder {
 public:
  explicit FlightRecorder(int target) : target_(target), deadline_(std::chrono::steady_clock::now() + 10s) {}

  void fly() {
    std::unique_lock lock(mu_);
    ++in_flight_;
    peak_ = std::max(peak_, in_flight_);
    cv_.notify_all();
    cv_.wait_until(lock, deadline_, [&] { return peak_ >= target_; });
    --in_flight_;
    ++calls_;
  }
  int peak() const { return peak_; }
  int calls() const { return calls_; }

 private:
  const int target_;
  const std::chrono::steady_clock::time_point deadline_;
  std::mutex mu_;
  std::condition_variable cv_;
  int in_flight_ = 0;
  int peak_ = 0;
  int calls_ = 0;
};

TEST(BoundedTest, InFlightNeverExceedsTheLimitAndReachesIt) {
  struct Case {
    int items;
    size_t limit;
    int expected_peak;
  };
  for (const Case c : {Case{40, 32, 32}, Case{24, 24, 24}, Case{5, 32, 5}, Case{10, 1, 1}, Case{3, 0, 1}}) {
    SCOPED_TRACE(std::to_string(c.items) + " items, limit " + std::to_string(c.limit));
    std::vector<int> items(c.items);
    FlightRecorder recorder(c.expected_peak);
    for_each_bounded(std::span<const int>(items), c.limit, [&](const int&) { recorder.fly(); });
    EXPECT_EQ(recorder.peak(), c.expected_peak);
    EXPECT_EQ(recorder.calls(), c.items);
  }
}

TEST(BoundedTest, ResultsArriveInCompletionOrderWithTheCallersKeys) {
  struct Target {
    std::string key;
  };
  struct Result {
    std::string key;
    int value;
  };
  const std::vector<Target> targets = {{"slow"}, {"fast"}};
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Result> results;
  // "slow" finishes only once a result has been handed over, which can only be "fast"'s.
  for_each_bounded(
      targets, 2,
      [&](const Target& t) {
        if (t.key == "slow") {
          std::unique_lock lock(mu);
          cv.wait_for(lock, 10s, [&] { return !results.empty(); });
        }
        return Result{t.key, static_cast<int>(t.key.size())};
      },
      [&](Result r) {
        std::lock_guard lock(mu);
        results.push_back(std::move(r));
        cv.notify_all();
      });
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].key, "fast");
  EXPECT_EQ(results[0].value, 4);
  EXPECT_EQ(results[1].key, "slow");
}

TEST(BoundedTest, EveryItemIsProcessedOnce) {
  std::vector<int> items(100);
  std::iota(items.begin(), items.end(), 0);
  auto results = collect_bounded(items, 8, [](const int& i) { return i * 2; });
  std::sort(results.begin(), results.end());
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[i] = i * 2;
  EXPECT_EQ(results, expected);
}

TEST(BoundedTest, AFailureStopsNewItemsAndReachesTheCaller) {
  std::vector<int> items(10);
  std::iota(items.begin(), items.end(), 0);
  std::vector<int> started;
  // One worker: items run in order, so nothing after the failing item may start.
  EXPECT_THROW(for_each_bounded(items, 1,
                                [&](const int& i) {
                                  started.push_back(i);
                                  if (i == 3) throw std::runtime_error("item 3");
                                }),
               std::runtime_error);
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
}

TEST(BoundedTest, NoItemsNoCalls) {
  const std::vector<int> none;
  int calls = 0;
  for_each_bounded(none, 4, [&](const int&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tw::app
