#include "bridge/page_channel.hpp"

#include "bridge/external_links.hpp"
#include "tw/core/strict_json.hpp"

namespace tw::bridge {
namespace {

// `json` as a single-quoted script string. JSON's own double quotes need no escape there, so the
// literal stays about the size of the JSON text (a double-quoted one nearly doubles a list of
// objects, and every escape is work for the engine's reader). Besides the quote and the
// backslash, only the line terminators a script string cannot hold raw are escaped; JSON text
// holds no raw control characters.
std::string single_quoted(std::string_view json) {
  std::string out;
  out.reserve(json.size() + json.size() / 32 + 2);
  out += '\'';
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";  // U+2028, U+2029
      i += 2;
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string deliver_script(const Json& message) {
  // The receiver is defined by the shell script; a document without it (one that is still
  // being replaced) simply ignores the message. The message travels as a string for JSON.parse:
  // the engine reads a large answer (a kept server list of megabytes) about three times faster
  // that way than as an object literal in the script's source.
  const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  return "window.__TW_SHELL_DELIVER__ && window.__TW_SHELL_DELIVER__(JSON.parse(" + single_quoted(text) + "));";
}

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

PageChannel::PageChannel(Invoker invoke, WindowHost& host, std::function<void(std::string)> run_script)
    : invoke_(std::move(invoke)), host_(host), run_script_(std::move(run_script)) {}

void PageChannel::reply(const std::string& id, CommandResult result) {
  Json message = Json::object();
  message["id"] = id;
  message["ok"] = result.has_value();
  if (result) {
    message["value"] = std::move(*result);
  } else {
    message["error"] = std::move(result.error());
  }
  run_script_(deliver_script(message));
}

void PageChannel::receive(std::string_view text) {
  auto parsed = core::json::parse_strict(text);
  if (!parsed || !parsed->is_object()) return;  // nobody to answer: not a message of ours
  const Json& message = *parsed;
  const auto op = string_member(message, "op");
  if (op == "listen") {
    if (auto event = string_member(message, "event")) listen(*event);
    return;
  }
  const auto id = string_member(message, "id");
  if (!id) return;
  if (!op) return reply(*id, std::unexpected("Malformed message from the page (no `op`)"));

  auto require = [&](const char* name) -> std::optional<std::string> {
    auto value = string_member(message, name);
    if (!value) reply(*id, std::unexpected("Malformed message from the page (`" + *op + "` needs a string `" + name + "`)"));
    return value;
  };

  if (*op == "invoke") {
    const auto command = require("command");
    if (!command) return;
    if (invoke_observer_) invoke_observer_(*command);
    const auto args = message.find("args");
    invoke_(*command, args == message.end() ? Json() : *args,
                       [this, id = *id](CommandResult result) { reply(id, std::move(result)); });
  } else if (*op == "window") {
    const auto name = require("action");
    if (!name) return;
    const auto action = parse_window_action(*name);
    if (!action) return reply(*id, std::unexpected("Unknown window action: " + *name));
    host_.window_control(*action);
    reply(*id, Json());
  } else if (*op == "pickFolder") {
    const auto title = require("title");
    if (!title) return;
    host_.pick_folder(*title, [this, id = *id](std::optional<std::string> folder) {
      reply(id, folder ? Json(std::move(*folder)) : Json());
    });
  } else if (*op == "message") {
    const auto text = require("text");
    if (!text) return;
    host_.show_message(*text, [this, id = *id] { reply(id, Json()); });
  } else if (*op == "confirm") {
    const auto text = require("text");
    if (!text) return;
    host_.ask_confirm(*text, [this, id = *id](bool yes) { reply(id, Json(yes)); });
  } else if (*op == "openExternal") {
    const auto url = require("url");
    if (!url) return;
    if (!opens_outside(*url)) {
      return reply(*id, std::unexpected("Cannot open " + *url +
                                        " (only http, https, mailto and tel addresses open outside the launcher)"));
    }
    auto opened = host_.open_external(*url);
    reply(*id, opened ? CommandResult(Json()) : CommandResult(std::unexpected(std::move(opened.error()))));
  } else if (*op == "copyText") {
    const auto text = require("text");
    if (!text) return;
    auto copied = host_.copy_text(*text);
    reply(*id, copied ? CommandResult(Json()) : CommandResult(std::unexpected(std::move(copied.error()))));
  } else if (*op == "restart") {
    auto restarted = host_.restart();  // a real restart does not come back
    reply(*id, restarted ? CommandResult(Json()) : CommandResult(std::unexpected(std::move(restarted.error()))));
  } else if (*op == "checkUpdate") {
    if (!updates_) return reply(*id, Json{{"available", false}, {"configured", false}});  // no updater here
    updates_->check_update([this, id = *id](CommandResult result) { reply(id, std::move(result)); });
  } else if (*op == "installUpdate") {
    if (!updates_) return reply(*id, std::unexpected("No update pending."));
    updates_->install_update(
        [this, id = *id](const Json& event) {
          Json message = Json::object();
          message["id"] = id;
          message["progress"] = event;
          run_script_(deliver_script(message));
        },
        [this, id = *id](CommandResult result) { reply(id, std::move(result)); });
  } else {
    reply(*id, std::unexpected("Malformed message from the page (unknown `op` " + *op + ")"));
  }
}

void PageChannel::page_changed() {
  std::lock_guard lock(mu_);
  listening_.clear();
}

void PageChannel::listen(const std::string& event) {
  std::lock_guard lock(mu_);
  if (!listening_.insert(event).second) return;
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->first == event) {
      deliver_event(it->first, it->second);
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
}

void PageChannel::deliver_event(std::string_view event, const Json& payload) {
  Json message = Json::object();
  message["event"] = event;
  message["payload"] = payload;
  run_script_(deliver_script(message));
}

void PageChannel::emit(std::string_view event, const Json& payload) {
  // Under the lock, so events reach the page in the order they were emitted.
  std::lock_guard lock(mu_);
  if (listening_.contains(event)) {
    deliver_event(event, payload);
    return;
  }
  if (held_.size() >= kHeldEventLimit) held_.pop_front();
  held_.emplace_back(std::string(event), payload);
}

}  // namespace tw::bridge
