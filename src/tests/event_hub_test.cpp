// EventHub: the message format on the wire, fan-out, and streams ending (closed or dropped).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bridge/event_hub.hpp"

namespace tw::bridge {
namespace {

using namespace std::chrono_literals;
using Status = EventHub::Subscription::Status;

TEST(EventHubTest, MessageFormat) {
  EXPECT_EQ(format_sse("deep-link", Json{{"url", "reforger://join/1.2.3.4:2001"}}),
            "event: deep-link\ndata: {\"url\":\"reforger://join/1.2.3.4:2001\"}\n\n");
  // A line break inside a value must not split the data line; bad UTF-8 must not throw.
  EXPECT_EQ(format_sse("e", Json{{"s", "a\nb"}}), "event: e\ndata: {\"s\":\"a\\nb\"}\n\n");
  EXPECT_EQ(format_sse("e", Json{{"s", std::string("x\xff")}}), "event: e\ndata: {\"s\":\"x\xef\xbf\xbd\"}\n\n");
}

TEST(EventHubTest, EveryStreamGetsEveryEventInOrder) {
  EventHub hub;
  auto a = hub.subscribe();
  auto b = hub.subscribe();
  hub.emit("one", Json{{"n", 1}});
  hub.emit("two", Json{{"n", 2}});
  for (auto* s : {&a, &b}) {
    std::string m;
    ASSERT_EQ((*s)->next(1s, m), Status::Message);
    EXPECT_EQ(m, format_sse("one", Json{{"n", 1}}));
    ASSERT_EQ((*s)->next(1s, m), Status::Message);
    EXPECT_EQ(m, format_sse("two", Json{{"n", 2}}));
    EXPECT_EQ((*s)->next(10ms, m), Status::Timeout);
  }
}

TEST(EventHubTest, DroppedStreamIsRemovedAndGetsNothing) {
  EventHub hub;
  auto kept = hub.subscribe();
  auto dropped = hub.subscribe();
  ASSERT_EQ(hub.subscriber_count(), 2u);
  hub.unsubscribe(dropped);
  EXPECT_EQ(hub.subscriber_count(), 1u);
  hub.emit("e", Json::object());
  std::string m;
  EXPECT_EQ(dropped->next(10ms, m), Status::Closed);
  EXPECT_EQ(kept->next(1s, m), Status::Message);
}

TEST(EventHubTest, CloseWakesAWaitingStreamAfterItsQueuedMessages) {
  EventHub hub;
  auto stream = hub.subscribe();
  hub.emit("last", Json::object());
  std::string m;
  ASSERT_EQ(stream->next(1s, m), Status::Message);

  std::thread closer([&] {
    std::this_thread::sleep_for(50ms);
    hub.emit("queued", Json::object());
    hub.close();
  });
  // Waits far longer than the closer takes: returning at all proves the wake-up.
  EXPECT_EQ(stream->next(30s, m), Status::Message);
  EXPECT_EQ(m, format_sse("queued", Json::object()));
  EXPECT_EQ(stream->next(30s, m), Status::Closed);
  closer.join();

  EXPECT_EQ(hub.subscriber_count(), 0u);
  EXPECT_EQ(hub.subscribe()->next(10ms, m), Status::Closed);
}

}  // namespace
}  // namespace tw::bridge
