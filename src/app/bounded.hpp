// Bounded parallelism for commands over a list of targets (A2S queries, pings, workshop size
// look-ups): each item's work runs with at most `limit` calls in flight, and every result is
// handed over as soon as it is ready, so results arrive in completion order. Results carry
// whatever key the caller's function puts in them; nothing here relies on input order.
//
// The calling thread takes part as one of the `limit` workers and returns only when every item
// is done. When `fn` throws, no further items are started, the items already running finish,
// and the first exception is rethrown to the caller.
//
// Thread safety: `fn` runs on several threads at once; `on_result` is called one at a time
// (under an internal lock), so it may append to a plain container.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <ranges>
#include <thread>
#include <type_traits>
#include <vector>

namespace tw::app {

// Any sized random-access range works as the item list: a span, a vector, an array.
template <class R>
concept ItemList = std::ranges::random_access_range<const R> && std::ranges::sized_range<const R>;

// Runs fn(item) for every item, at most `limit` (at least 1) at once, calling
// on_result(fn's result) as each one finishes (on_result() when fn returns void).
template <ItemList Items, class F, class OnResult>
void for_each_bounded(const Items& items, size_t limit, F&& fn, OnResult&& on_result) {
  using T = std::ranges::range_value_t<const Items>;
  const size_t count = std::ranges::size(items);
  if (count == 0) return;
  const size_t workers = std::min(std::max<size_t>(1, limit), count);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mu;  // serialises on_result and guards `error`
  std::exception_ptr error;

  auto work = [&] {
    for (;;) {
      if (failed.load()) return;
      const size_t i = next.fetch_add(1);
      if (i >= count) return;
      try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, const T&>>) {
          fn(std::ranges::begin(items)[i]);
          std::lock_guard lock(mu);
          on_result();
        } else {
          auto result = fn(std::ranges::begin(items)[i]);
          std::lock_guard lock(mu);
          on_result(std::move(result));
        }
      } catch (...) {
        std::lock_guard lock(mu);
        if (!error) error = std::current_exception();
        failed.store(true);
        return;
      }
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (size_t t = 1; t < workers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (...) {
      break;  // fewer threads than asked for: the ones we have still cover every item
    }
  }
  work();
  for (auto& t : threads) t.join();
  if (error) std::rethrow_exception(error);
}

// Runs fn(item) for every item, at most `limit` at once.
template <ItemList Items, class F>
void for_each_bounded(const Items& items, size_t limit, F&& fn) {
  for_each_bounded(items, limit, std::forward<F>(fn), [](auto&&...) {});
}

// Runs fn(item) for every item, at most `limit` at once, and returns the results in
// completion order.
template <ItemList Items, class F>
auto collect_bounded(const Items& items, size_t limit, F&& fn) {
  using R = std::invoke_result_t<F&, const std::ranges::range_value_t<const Items>&>;
  std::vector<R> results;
  results.reserve(std::ranges::size(items));
  for_each_bounded(items, limit, std::forward<F>(fn), [&](R&& r) { results.push_back(std::move(r)); });
  return results;
}

}  // namespace tw::app
