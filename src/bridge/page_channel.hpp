// PageChannel: the native half of the window's transport (see shell_script.hpp). The page posts
// JSON messages through the web view's script-message handler; the channel answers each one
// by running a script in the page that settles the caller's promise, and delivers events the
// same way.
//
// Messages from the page (one JSON object each):
//   {"op":"invoke","id":ID,"command":NAME,"args":OBJECT|null}
//   {"op":"window","id":ID,"action":"minimize"|"maximize"|"toggleMaximize"|"close"|"drag"|"startDragging"|"hide"|"show"}
//   {"op":"pickFolder","id":ID,"title":TEXT}
//   {"op":"message","id":ID,"text":TEXT}
//   {"op":"confirm","id":ID,"text":TEXT}
//   {"op":"openExternal","id":ID,"url":URL}
//   {"op":"copyText","id":ID,"text":TEXT}
//   {"op":"restart","id":ID}
//   {"op":"checkUpdate","id":ID}               → {available:false} | {available:true, version, …}
//   {"op":"installUpdate","id":ID}             installs the offer of the last check; before the
//                                              reply, one progress message per download event
//   {"op":"listen","event":NAME}              the page now has a listener for NAME; no reply
// Scripts run in the page (each message as a string literal given to JSON.parse):
//   window.__TW_SHELL_DELIVER__({"id":ID,"ok":true,"value":VALUE})
//   window.__TW_SHELL_DELIVER__({"id":ID,"ok":false,"error":TEXT})
//   window.__TW_SHELL_DELIVER__({"event":NAME,"payload":PAYLOAD})
//   window.__TW_SHELL_DELIVER__({"id":ID,"progress":EVENT})   a download event of installUpdate
//
// Events wait for their listener: an event emitted before the current document has listened
// for its name (for instance a join link given on the command line, which arrives while the
// page is still loading) is held and delivered when the listener arrives, in order. A new
// document starts with no listeners. At most kHeldEventLimit events are held; beyond that the
// oldest go.
//
// Thread safety: `receive` and `page_changed` are called on the main thread (the window's
// host calls are made there too); `emit` may be called from any thread; `run_script` is
// called from any thread and must move the script to the main thread itself.
#pragma once

#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/dispatcher.hpp"
#include "app/events.hpp"
#include "app/update/update_host.hpp"

namespace tw::bridge {

enum class WindowAction { Minimize, ToggleMaximize, Close, Drag, Hide, Show, Fullscreen, Unfullscreen };

// "minimize"; "maximize" and "toggleMaximize" (a toggle either way); "close"; "drag" and
// "startDragging" (move the window with the pointer while the button is held); "hide" (off the
// screen and the task bar, the process and its page keep running) and "show" (back, raised);
// "fullscreen" and "unfullscreen" (the controller layout's one full-screen window).
std::optional<WindowAction> parse_window_action(std::string_view action);

// What the window does for the page besides commands. Called on the main thread; `done`
// callbacks are called there too, exactly once.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void window_control(WindowAction action) = 0;
  // Folder picker: the chosen folder, or nothing when cancelled.
  virtual void pick_folder(const std::string& title, std::function<void(std::optional<std::string>)> done) = 0;
  virtual void show_message(const std::string& text, std::function<void()> done) = 0;
  virtual void ask_confirm(const std::string& text, std::function<void(bool)> done) = 0;
  // Opens an address that passed `opens_outside` in the default program for it.
  virtual std::expected<void, std::string> open_external(const std::string& url) = 0;
  // Puts `text` on the desktop's clipboard (the one Ctrl+V pastes from).
  virtual std::expected<void, std::string> copy_text(const std::string& text) = 0;
  // Replaces the process with a fresh start; returns only when that failed.
  virtual std::expected<void, std::string> restart() = 0;
};

inline constexpr size_t kHeldEventLimit = 256;

// How commands are run: Dispatcher::invoke, or a stand-in in tests.
using Invoker = std::function<void(std::string_view command, const Json& args, std::function<void(CommandResult)> reply)>;

class PageChannel final : public app::EventSink {
 public:
  PageChannel(Invoker invoke, WindowHost& host, std::function<void(std::string script)> run_script);

  // One message from the page. A message that cannot be read is answered with an error when
  // it has an id, otherwise dropped.
  void receive(std::string_view message);
  // The web view started showing a new document.
  void page_changed();
  // Called with the command name of every invoke message, before it is dispatched.
  void on_invoke(std::function<void(std::string_view command)> observer) { invoke_observer_ = std::move(observer); }
  // The self-updater; without one the page is offered no update.
  void set_update_host(app::UpdateHost& updates) { updates_ = &updates; }

  void emit(std::string_view event, const Json& payload) override;

 private:
  void reply(const std::string& id, CommandResult result);
  void listen(const std::string& event);
  void deliver_event(std::string_view event, const Json& payload);  // with mu_ held

  Invoker invoke_;
  WindowHost& host_;
  std::function<void(std::string)> run_script_;
  std::function<void(std::string_view)> invoke_observer_;
  app::UpdateHost* updates_ = nullptr;

  std::mutex mu_;  // guards the listener set and the held events
  std::set<std::string, std::less<>> listening_;
  std::deque<std::pair<std::string, Json>> held_;
};

}  // namespace tw::bridge
