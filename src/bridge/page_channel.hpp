// PageChannel: the native half of the window's transport (see shell_script.hpp). The page posts
// JSON messages through the web view's script-message handler, each with a reply the native side
// answers later: a call's reply carries its answer; pushes (events and download progress) answer
// the standing "next" message the page keeps posted.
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
//                                              answer, one progress push per download event
//   {"op":"listen","event":NAME}              the page now has a listener for NAME; no answer
//   {"op":"next"}                             the page waits for pushes: answered, as soon as
//                                              there is one, with a JSON array of all that wait
// Answers (the reply's text) and pushes (elements of a "next" reply's array):
//   {"id":ID,"ok":true,"value":VALUE}
//   {"id":ID,"ok":false,"error":TEXT}
//   {"event":NAME,"payload":PAYLOAD}
//   {"id":ID,"progress":EVENT}                a download event of installUpdate
//
// Order: the page receives everything in the order it was sent here. A call's answer that is
// ready while earlier pushes still wait for the next "next" waits behind them, so a command's
// last progress event is never seen after its answer.
//
// Events wait for their listener: an event emitted before the current document has listened
// for its name (for instance a join link given on the command line, which arrives while the
// page is still loading) is held and delivered when the listener arrives, in order. A new
// document starts with no listeners and no pending "next": the old document's is released with
// an empty array, and its events not yet delivered are held for the new one (its progress
// pushes are dropped). A second "next" releases the first the same way. At most
// kHeldEventLimit events are held; beyond that the oldest go.
//
// Thread safety: `receive` and `page_changed` are called on the main thread (the window's
// host calls are made there too); `emit` may be called from any thread. Replies are called
// from any thread, with the channel's lock held so that their order is the page's: a reply
// hands its text on (the window moves it to the main thread) and never calls the channel.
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

// One message's way back to the page: called at most once with the reply's text. A reply that is
// dropped uncalled settles the page's promise with nothing.
using PageReply = std::function<void(std::string text)>;

// How commands are run: Dispatcher::invoke, or a stand-in in tests.
using Invoker = std::function<void(std::string_view command, const Json& args, std::function<void(CommandResult)> reply)>;

class PageChannel final : public app::EventSink {
 public:
  PageChannel(Invoker invoke, WindowHost& host);

  // One message from the page, with its reply. A message that cannot be read is answered with
  // an error when it has an id, otherwise its reply is dropped.
  void receive(std::string_view message, PageReply reply);
  // The web view started showing a new document.
  void page_changed();
  // Called with the command name of every invoke message, before it is dispatched.
  void on_invoke(std::function<void(std::string_view command)> observer) { invoke_observer_ = std::move(observer); }
  // The self-updater; without one the page is offered no update.
  void set_update_host(app::UpdateHost& updates) { updates_ = &updates; }

  void emit(std::string_view event, const Json& payload) override;

 private:
  // What waits to reach the page: a push for the next "next", or an answer with its reply.
  struct Outgoing {
    Json push;
    std::string answer;
    PageReply reply;
  };

  void answer(const std::string& id, CommandResult result, const PageReply& reply);
  void listen(const std::string& event);
  void next(PageReply reply);
  void push(Json message);  // with mu_ held
  void flush();             // with mu_ held

  Invoker invoke_;
  WindowHost& host_;
  std::function<void(std::string_view)> invoke_observer_;
  app::UpdateHost* updates_ = nullptr;

  std::mutex mu_;  // guards everything below
  std::set<std::string, std::less<>> listening_;
  std::deque<std::pair<std::string, Json>> held_;
  // Waits only while no "next" is pending, or behind such pushes; empty after every flush
  // unless its front is a push.
  std::deque<Outgoing> outbox_;
  PageReply pending_next_;
};

}  // namespace tw::bridge
