#include "bridge/page_channel.hpp"

#include "bridge/external_links.hpp"
#include "tw/core/strict_json.hpp"

namespace tw::bridge {
namespace {

// The text the page's JSON.parse reads. Bytes that are not UTF-8 become U+FFFD rather than
// making the writer throw.
std::string json_text(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A string member, or nothing when it is absent or not a string.
std::optional<std::string> string_member(const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::optional<WindowAction> parse_window_action(std::string_view action) {
  if (action == "minimize") return WindowAction::Minimize;
  if (action == "maximize" || action == "toggleMaximize") return WindowAction::ToggleMaximize;
  if (action == "close") return WindowAction::Close;
  if (action == "drag" || action == "startDragging") return WindowAction::Drag;
  if (action == "hide") return WindowAction::Hide;
  if (action == "show") return WindowAction::Show;
  if (action == "fullscreen") return WindowAction::Fullscreen;
  if (action == "unfullscreen") return WindowAction::Unfullscreen;
  return std::nullopt;
}

PageChannel::PageChannel(Invoker invoke, WindowHost& host) : invoke_(std::move(invoke)), host_(host) {}

void PageChannel::answer(const std::string& id, CommandResult result, const PageReply& reply) {
  Json message = Json::object();
  message["id"] = id;
  message["ok"] = result.has_value();
  if (result) {
    message["value"] = std::move(*result);
  } else {
    message["error"] = std::move(result.error());
  }
  std::string text = json_text(message);  // outside the lock: an answer may be megabytes
  std::lock_guard lock(mu_);
  if (outbox_.empty()) {
    reply(std::move(text));
  } else {
    outbox_.push_back({.push = Json(), .answer = std::move(text), .reply = reply});
  }
}

void PageChannel::receive(std::string_view text, PageReply page_reply) {
  auto parsed = core::json::parse_strict(text);
  if (!parsed || !parsed->is_object()) return;  // nobody to answer: not a message of ours
  const Json& message = *parsed;
  const auto op = string_member(message, "op");
  if (op == "listen") {
    if (auto event = string_member(message, "event")) listen(*event);
    return;
  }
  if (op == "next") return next(std::move(page_reply));
  const auto id = string_member(message, "id");
  if (!id) return;
  // Every way a call ends: its answer goes back through the message's own reply.
  auto reply = [this, id = *id, page_reply = std::move(page_reply)](CommandResult result) {
    answer(id, std::move(result), page_reply);
  };
  if (!op) return reply(std::unexpected("Malformed message from the page (no `op`)"));

  auto require = [&](const char* name) -> std::optional<std::string> {
    auto value = string_member(message, name);
    if (!value) reply(std::unexpected("Malformed message from the page (`" + *op + "` needs a string `" + name + "`)"));
    return value;
  };

  if (*op == "invoke") {
    const auto command = require("command");
    if (!command) return;
    if (invoke_observer_) invoke_observer_(*command);
    const auto args = message.find("args");
    invoke_(*command, args == message.end() ? Json() : *args, std::move(reply));
  } else if (*op == "window") {
    const auto name = require("action");
    if (!name) return;
    const auto action = parse_window_action(*name);
    if (!action) return reply(std::unexpected("Unknown window action: " + *name));
    host_.window_control(*action);
    reply(Json());
  } else if (*op == "pickFolder") {
    const auto title = require("title");
    if (!title) return;
    host_.pick_folder(*title, [reply = std::move(reply)](std::optional<std::string> folder) {
      reply(folder ? Json(std::move(*folder)) : Json());
    });
  } else if (*op == "message") {
    const auto text = require("text");
    if (!text) return;
    host_.show_message(*text, [reply = std::move(reply)] { reply(Json()); });
  } else if (*op == "confirm") {
    const auto text = require("text");
    if (!text) return;
    host_.ask_confirm(*text, [reply = std::move(reply)](bool yes) { reply(Json(yes)); });
  } else if (*op == "openExternal") {
    const auto url = require("url");
    if (!url) return;
    if (!opens_outside(*url)) {
      return reply(std::unexpected("Cannot open " + *url +
                                   " (only http, https, mailto and tel addresses open outside the launcher)"));
    }
    auto opened = host_.open_external(*url);
    reply(opened ? CommandResult(Json()) : CommandResult(std::unexpected(std::move(opened.error()))));
  } else if (*op == "copyText") {
    const auto text = require("text");
    if (!text) return;
    auto copied = host_.copy_text(*text);
    reply(copied ? CommandResult(Json()) : CommandResult(std::unexpected(std::move(copied.error()))));
  } else if (*op == "restart") {
    auto restarted = host_.restart();  // a real restart does not come back
    reply(restarted ? CommandResult(Json()) : CommandResult(std::unexpected(std::move(restarted.error()))));
  } else if (*op == "checkUpdate") {
    if (!updates_) return reply(Json{{"available", false}, {"configured", false}});  // no updater here
    updates_->check_update(std::move(reply));
  } else if (*op == "installUpdate") {
    if (!updates_) return reply(std::unexpected("No update pending."));
    updates_->install_update(
        [this, id = *id](const Json& event) {
          Json message = Json::object();
          message["id"] = id;
          message["progress"] = event;
          std::lock_guard lock(mu_);
          push(std::move(message));
        },
        std::move(reply));
  } else {
    reply(std::unexpected("Malformed message from the page (unknown `op` " + *op + ")"));
  }
}

void PageChannel::page_changed() {
  std::lock_guard lock(mu_);
  listening_.clear();
  // The old document's "next" is released, not kept for a page that will never read it; should
  // the document still be alive after all, it simply asks again.
  if (pending_next_) std::exchange(pending_next_, nullptr)("[]");
  // What had not reached the old document: its answers go to their own (now dead) calls, its
  // progress with them; its events are held for the new document's listeners.
  for (auto& out : outbox_) {
    if (out.reply) {
      out.reply(std::move(out.answer));
    } else if (out.push.contains("event")) {
      if (held_.size() >= kHeldEventLimit) held_.pop_front();
      held_.emplace_back(out.push["event"].get<std::string>(), std::move(out.push["payload"]));
    }
  }
  outbox_.clear();
}

void PageChannel::listen(const std::string& event) {
  std::lock_guard lock(mu_);
  if (!listening_.insert(event).second) return;
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->first == event) {
      outbox_.push_back({.push = Json{{"event", it->first}, {"payload", std::move(it->second)}}, .answer = {}, .reply = {}});
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  flush();
}

void PageChannel::next(PageReply reply) {
  std::lock_guard lock(mu_);
  if (pending_next_) std::exchange(pending_next_, nullptr)("[]");
  pending_next_ = std::move(reply);
  flush();
}

void PageChannel::push(Json message) {
  outbox_.push_back({.push = std::move(message), .answer = {}, .reply = {}});
  flush();
}

void PageChannel::flush() {
  while (!outbox_.empty()) {
    if (outbox_.front().reply) {
      Outgoing out = std::move(outbox_.front());
      outbox_.pop_front();
      out.reply(std::move(out.answer));
      continue;
    }
    if (!pending_next_) return;
    // Every push up to the next waiting answer, in one reply: the page asks again at once, so a
    // burst of progress costs one round trip, not one per event.
    std::string batch = "[";
    while (!outbox_.empty() && !outbox_.front().reply) {
      if (batch.size() > 1) batch += ',';
      batch += json_text(outbox_.front().push);
      outbox_.pop_front();
    }
    batch += ']';
    std::exchange(pending_next_, nullptr)(std::move(batch));
  }
}

void PageChannel::emit(std::string_view event, const Json& payload) {
  // Under the lock, so events reach the page in the order they were emitted.
  std::lock_guard lock(mu_);
  if (listening_.contains(event)) {
    Json message = Json::object();
    message["event"] = event;
    message["payload"] = payload;
    push(std::move(message));
    return;
  }
  if (held_.size() >= kHeldEventLimit) held_.pop_front();
  held_.emplace_back(std::string(event), payload);
}

}  // namespace tw::bridge
