// EventHub: an EventSink that fans every event out to any number of streaming subscribers, as
// server-sent-event messages (the devhost's /api/events). Each subscriber has its own queue, so
// a slow reader delays only itself. A subscriber whose stream has ended must be unsubscribed;
// `close` ends every stream at once (shutdown).
//
// One message on the wire (text/event-stream), the JSON on one line:
//   event: deep-link\n
//   data: {"url":"reforger://join/1.2.3.4:2001"}\n
//   \n
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/events.hpp"

namespace tw::bridge {

// One event as a server-sent-event message. Text that is not valid UTF-8 becomes U+FFFD, as
// the JSON that carries it must be UTF-8.
std::string format_sse(std::string_view event, const Json& payload);

class EventHub final : public app::EventSink {
 public:
  class Subscription {
   public:
    enum class Status { Message, Timeout, Closed };
    // Waits up to `timeout` for the next message and moves it into `out`. Messages queued
    // before `close` are still delivered; after them the status is Closed.
    Status next(std::chrono::milliseconds timeout, std::string& out);

   private:
    friend class EventHub;
    void push(const std::string& message);
    void close();

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::string> queue_;
    bool closed_ = false;
  };

  // A new stream that receives every event emitted from now on. After `close` the stream is
  // born closed.
  std::shared_ptr<Subscription> subscribe();
  // Stops delivering to `subscription` and drops it from the hub.
  void unsubscribe(const std::shared_ptr<Subscription>& subscription);
  // Ends every stream; later events go nowhere.
  void close();
  size_t subscriber_count() const;

  void emit(std::string_view event, const Json& payload) override;

 private:
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Subscription>> subscribers_;
  bool closed_ = false;
};

}  // namespace tw::bridge
