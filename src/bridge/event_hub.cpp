#include "bridge/event_hub.hpp"

#include <algorithm>

namespace tw::bridge {

std::string format_sse(std::string_view event, const Json& payload) {
  std::string out;
  out.reserve(event.size() + 32);
  out += "event: ";
  out += event;
  out += "\ndata: ";
  // dump() without indentation writes one line: control characters inside strings are escaped.
  out += payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  out += "\n\n";
  return out;
}

EventHub::Subscription::Status EventHub::Subscription::next(std::chrono::milliseconds timeout, std::string& out) {
  std::unique_lock lock(mu_);
  if (!cv_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); })) return Status::Timeout;
  if (queue_.empty()) return Status::Closed;
  out = std::move(queue_.front());
  queue_.pop_front();
  return Status::Message;
}

void EventHub::Subscription::push(const std::string& message) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    queue_.push_back(message);
  }
  cv_.notify_all();
}

void EventHub::Subscription::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

std::shared_ptr<EventHub::Subscription> EventHub::subscribe() {
  auto sub = std::make_shared<Subscription>();
  std::lock_guard lock(mu_);
  if (closed_) {
    sub->close();
  } else {
    subscribers_.push_back(sub);
  }
  return sub;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscription>& subscription) {
  if (!subscription) return;
  subscription->close();
  std::lock_guard lock(mu_);
  std::erase(subscribers_, subscription);
}

void EventHub::close() {
  std::vector<std::shared_ptr<Subscription>> subs;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    subs.swap(subscribers_);
  }
  for (auto& s : subs) s->close();
}

size_t EventHub::subscriber_count() const {
  std::lock_guard lock(mu_);
  return subscribers_.size();
}

void EventHub::emit(std::string_view event, const Json& payload) {
  const std::string message = format_sse(event, payload);
  // Copy the list so no subscriber lock is taken under the hub's lock.
  std::vector<std::shared_ptr<Subscription>> subs;
  {
    std::lock_guard lock(mu_);
    subs = subscribers_;
  }
  for (auto& s : subs) s->push(message);
}

}  // namespace tw::bridge
