// The native half of the window's transport: messages from the page in, answers through their
// replies, pushes through the page's standing "next", the window's own calls, and events that
// wait for the page's listeners.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "bridge/external_links.hpp"
#include "bridge/page_channel.hpp"

namespace tw::bridge {
namespace {

using namespace std::chrono_literals;

// Records what the page asks of the window; dialogs answer when the test says so.
class FakeHost final : public WindowHost {
 public:
  void window_control(WindowAction action) override { actions.push_back(action); }
  void pick_folder(const std::string& title, std::function<void(std::optional<std::string>)> done) override {
    calls.push_back("pickFolder " + title);
    folder_done = std::move(done);
  }
  void show_message(const std::string& text, std::function<void()> done) override {
    calls.push_back("message " + text);
    done();
  }
  void ask_confirm(const std::string& text, std::function<void(bool)> done) override {
    calls.push_back("confirm " + text);
    confirm_done = std::move(done);
  }
  std::expected<void, std::string> open_external(const std::string& url) override {
    calls.push_back("open " + url);
    if (url.find("broken") != std::string::npos) return std::unexpected("Cannot open " + url + " (no browser)");
    return {};
  }
  std::expected<void, std::string> copy_text(const std::string& text) override {
    calls.push_back("copy " + text);
    if (text.empty()) return std::unexpected("Cannot copy (test)");
    return {};
  }
  std::expected<void, std::string> restart() override { return std::unexpected("Cannot restart (test)"); }

  std::vector<WindowAction> actions;
  std::vector<std::string> calls;
  std::function<void(std::optional<std::string>)> folder_done;
  std::function<void(bool)> confirm_done;
};

class PageChannelTest : public ::testing::Test {
 protected:
  // What reached the page since the last look, in the order it was sent: each answer, and the
  // messages of each "next" reply.
  std::vector<Json> delivered() { return std::exchange(arrived, {}); }

  // A reply that puts what it carries in `arrived` (from any thread); `alive`, when given, lives
  // as long as the reply is kept.
  PageReply reply_to_page(std::shared_ptr<int> alive = nullptr) {
    return [this, alive](std::string text) {
      const Json message = Json::parse(text);  // the page's JSON.parse reads every reply
      std::lock_guard lock(arrived_mu);
      if (message.is_array()) {
        ++batches;
        for (const auto& m : message) arrived.push_back(m);
      } else {
        arrived.push_back(message);
      }
    };
  }
  void send(std::string_view message) { channel.receive(message, reply_to_page()); }
  // The page's standing wait for pushes.
  void next() { send(R"({"op":"next"})"); }

  static Json ok(const char* id, Json value) { return Json{{"id", id}, {"ok", true}, {"value", std::move(value)}}; }
  static Json error(const char* id, const std::string& text) { return Json{{"id", id}, {"ok", false}, {"error", text}}; }
  static Json event(const char* name, Json payload) { return Json{{"event", name}, {"payload", std::move(payload)}}; }

  FakeHost host;
  std::vector<std::pair<std::string, Json>> invoked;
  std::function<void(CommandResult)> pending_reply;
  std::mutex arrived_mu;
  std::vector<Json> arrived;
  int batches = 0;
  PageChannel channel{[this](std::string_view command, const Json& args, std::function<void(CommandResult)> reply) {
                        invoked.emplace_back(std::string(command), args);
                        pending_reply = std::move(reply);
                      },
                      host};
};

TEST_F(PageChannelTest, InvokeRunsTheCommandAndAnswersTheCall) {
  send(R"({"op":"invoke","id":"s:1","command":"get_app_state","args":null})");
  ASSERT_EQ(invoked.size(), 1u);
  EXPECT_EQ(invoked[0].first, "get_app_state");
  EXPECT_TRUE(invoked[0].second.is_null());
  EXPECT_TRUE(arrived.empty());  // nothing until the command answers
  pending_reply(Json{{"version", "0.1.0"}});
  EXPECT_EQ(delivered(), std::vector<Json>{ok("s:1", Json{{"version", "0.1.0"}})});

  send(R"({"op":"invoke","id":"s:2","command":"verify_mod","args":{"guid":"5AB"}})");
  EXPECT_EQ(invoked[1].second, (Json{{"guid", "5AB"}}));
  pending_reply(std::unexpected("Mod not found"));
  EXPECT_EQ(delivered(), std::vector<Json>{error("s:2", "Mod not found")});

  // No args member: the command gets "no arguments".
  send(R"({"op":"invoke","id":"s:3","command":"game_status"})");
  EXPECT_TRUE(invoked[2].second.is_null());
}

TEST_F(PageChannelTest, ReplyScriptsCarryAnyTextIntact) {
  // Quotes, backslashes, line separators, markup and NUL arrive as they were; bytes that are not
  // UTF-8 (which would make the JSON writer throw) become U+FFFD. The reply's text holds no raw
  // NUL, since the window hands it on as a C string.
  std::string text;
  channel.receive(R"({"op":"invoke","id":"s:1","command":"x"})", [&text](std::string t) { text = std::move(t); });
  pending_reply(Json(std::string("\");alert(1);//\u2028\u2029\n</script>\xff'); \\'\0end", 42)));
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(Json::parse(text)["value"], std::string("\");alert(1);//\u2028\u2029\n</script>\xef\xbf\xbd'); \\'\0end", 44));
}

TEST_F(PageChannelTest, WindowActions) {
  const std::pair<const char*, WindowAction> cases[] = {
      {"minimize", WindowAction::Minimize}, {"maximize", WindowAction::ToggleMaximize},
      {"toggleMaximize", WindowAction::ToggleMaximize}, {"close", WindowAction::Close},
      {"drag", WindowAction::Drag}, {"startDragging", WindowAction::Drag},
      {"hide", WindowAction::Hide}, {"show", WindowAction::Show},
      {"fullscreen", WindowAction::Fullscreen}, {"unfullscreen", WindowAction::Unfullscreen}};
  for (const auto& [name, action] : cases) {
    host.actions.clear();
    send(Json{{"op", "window"}, {"id", "w"}, {"action", name}}.dump());
    EXPECT_EQ(host.actions, std::vector<WindowAction>{action}) << name;
    EXPECT_EQ(delivered(), std::vector<Json>{ok("w", nullptr)}) << name;
  }
  host.actions.clear();
  send(R"({"op":"window","id":"w","action":"Minimize"})");
  EXPECT_TRUE(host.actions.empty());
  EXPECT_EQ(delivered(), std::vector<Json>{error("w", "Unknown window action: Minimize")});
}

TEST_F(PageChannelTest, DialogsAnswerWhenTheUserHas) {
  send(R"({"op":"pickFolder","id":"p","title":"Choose the library folder"})");
  send(R"({"op":"confirm","id":"c","text":"Move the library?"})");
  EXPECT_TRUE(arrived.empty());
  host.confirm_done(false);
  host.folder_done(std::string("/home/me/Mods"));
  EXPECT_EQ(delivered(), (std::vector<Json>{ok("c", false), ok("p", "/home/me/Mods")}));
  send(R"({"op":"pickFolder","id":"p2","title":""})");
  host.folder_done(std::nullopt);
  send(R"({"op":"message","id":"m","text":"Done"})");
  EXPECT_EQ(delivered(), (std::vector<Json>{ok("p2", nullptr), ok("m", nullptr)}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"pickFolder Choose the library folder", "confirm Move the library?",
                                                  "pickFolder ", "message Done"}));
}

TEST_F(PageChannelTest, OnlyBrowserAndMailAddressesOpenOutside) {
  for (const char* url : {"https://reforger.armaplatform.com/workshop", "HTTP://example.com", "mailto:a@b.c",
                          "tel:+420123"}) {
    send(Json{{"op", "openExternal"}, {"id", "o"}, {"url", url}}.dump());
    EXPECT_EQ(delivered(), std::vector<Json>{ok("o", nullptr)}) << url;
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "twl://app/", "steam://run/1874880",
                          "reforger://join/1.2.3.4:2001", "example.com", "https"}) {
    send(Json{{"op", "openExternal"}, {"id", "o"}, {"url", url}}.dump());
    EXPECT_EQ(delivered(), std::vector<Json>{error("o", std::string("Cannot open ") + url +
                                                           " (only http, https, mailto and tel addresses open "
                                                           "outside the launcher)")})
        << url;
  }
  EXPECT_EQ(host.calls.size(), 4u);
  send(R"({"op":"openExternal","id":"o","url":"https://broken.example"})");
  EXPECT_EQ(delivered(), std::vector<Json>{error("o", "Cannot open https://broken.example (no browser)")});
  send(R"({"op":"restart","id":"r"})");
  EXPECT_EQ(delivered(), std::vector<Json>{error("r", "Cannot restart (test)")});
}

TEST_F(PageChannelTest, CopyTextHandsTheTextToTheClipboardAndPassesItsFailureOn) {
  send(R"({"op":"copyText","id":"c","text":"TWP1:3xyZ \u00e9"})");
  EXPECT_EQ(delivered(), std::vector<Json>{ok("c", nullptr)});
  send(R"({"op":"copyText","id":"d","text":""})");
  EXPECT_EQ(delivered(), std::vector<Json>{error("d", "Cannot copy (test)")});
  send(R"({"op":"copyText","id":"e"})");
  EXPECT_EQ(delivered(), std::vector<Json>{error("e", "Malformed message from the page (`copyText` needs a string `text`)")});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"copy TWP1:3xyZ \xc3\xa9", "copy "}));
}

TEST_F(PageChannelTest, MalformedMessages) {
  for (const char* message : {"not json", "[1]", R"({"op":"invoke"})", R"({"op":"invoke","id":7})", "",
                              R"({"id":"a","id":"b","op":"invoke","command":"x"})"}) {
    send(message);
  }
  EXPECT_TRUE(arrived.empty());
  EXPECT_TRUE(invoked.empty());
  send(R"({"id":"x"})");
  send(R"({"op":"invoke","id":"y","command":5})");
  send(R"({"op":"launch","id":"z"})");
  EXPECT_EQ(delivered(), (std::vector<Json>{
                             error("x", "Malformed message from the page (no `op`)"),
                             error("y", "Malformed message from the page (`invoke` needs a string `command`)"),
                             error("z", "Malformed message from the page (unknown `op` launch)"),
                         }));
  EXPECT_TRUE(invoked.empty());
}

TEST_F(PageChannelTest, EventsWaitForTheirListenerAndKeepTheirOrder) {
  next();
  channel.emit("deep-link", Json{{"url", "reforger://join/1.1.1.1:1"}});
  channel.emit("migrate-progress", Json{{"stage", "copy"}});
  channel.emit("deep-link", Json{{"url", "reforger://join/2.2.2.2:2"}});
  EXPECT_TRUE(arrived.empty());

  send(R"({"op":"listen","event":"deep-link"})");
  EXPECT_EQ(delivered(), (std::vector<Json>{event("deep-link", {{"url", "reforger://join/1.1.1.1:1"}}),
                                            event("deep-link", {{"url", "reforger://join/2.2.2.2:2"}})}));
  EXPECT_EQ(batches, 1);
  send(R"({"op":"listen","event":"deep-link"})");  // a second listener: nothing again
  next();
  EXPECT_TRUE(arrived.empty());
  channel.emit("deep-link", Json{{"url", "reforger://join/3.3.3.3:3"}});
  EXPECT_EQ(delivered(), std::vector<Json>{event("deep-link", {{"url", "reforger://join/3.3.3.3:3"}})});

  // A new document has no listeners yet: events wait for it again.
  channel.page_changed();
  channel.emit("deep-link", Json{{"url", "reforger://join/4.4.4.4:4"}});
  next();
  EXPECT_TRUE(arrived.empty());
  send(R"({"op":"listen","event":"migrate-progress"})");
  next();
  send(R"({"op":"listen","event":"deep-link"})");
  EXPECT_EQ(delivered(), (std::vector<Json>{event("migrate-progress", {{"stage", "copy"}}),
                                            event("deep-link", {{"url", "reforger://join/4.4.4.4:4"}})}));
}

TEST_F(PageChannelTest, PushesWaitForThePagesNextAndAnAnswerWaitsBehindThem) {
  send(R"({"op":"listen","event":"a"})");
  channel.emit("a", 1);
  channel.emit("a", 2);
  send(R"({"op":"invoke","id":"c:1","command":"x"})");
  pending_reply(Json("done"));  // ready while the pushes before it wait
  channel.emit("a", 3);
  EXPECT_TRUE(arrived.empty());

  // One reply for all that waited before the answer, then the answer; what came after it waits
  // for the next "next".
  next();
  EXPECT_EQ(delivered(), (std::vector<Json>{event("a", 1), event("a", 2), ok("c:1", "done")}));
  EXPECT_EQ(batches, 1);
  next();
  EXPECT_EQ(delivered(), std::vector<Json>{event("a", 3)});

  // A pending "next" is answered at once; with nothing waiting, an answer goes straight back.
  next();
  channel.emit("a", 4);
  EXPECT_EQ(delivered(), std::vector<Json>{event("a", 4)});
  send(R"({"op":"invoke","id":"c:2","command":"x"})");
  pending_reply(Json("again"));
  EXPECT_EQ(delivered(), std::vector<Json>{ok("c:2", "again")});
  EXPECT_EQ(batches, 3);
}

TEST_F(PageChannelTest, HeldEventsAreBoundedOldestFirstOut) {
  for (size_t i = 0; i < kHeldEventLimit + 5; ++i) channel.emit("migrate-progress", Json{{"current", i}});
  next();
  send(R"({"op":"listen","event":"migrate-progress"})");
  const auto events = delivered();
  ASSERT_EQ(events.size(), kHeldEventLimit);
  EXPECT_EQ(events.front()["payload"]["current"], 5);
  EXPECT_EQ(events.back()["payload"]["current"], kHeldEventLimit + 4);
}

TEST_F(PageChannelTest, EventsFromManyThreadsAllArriveEachThreadInOrder) {
  // The page asks again as soon as a reply is in, as the window's transport does, while four
  // threads emit.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Json> events;
  bool answered = false;
  const auto page_next = [&] {
    channel.receive(R"({"op":"next"})", [&](std::string text) {
      std::lock_guard lock(mu);
      for (auto& m : Json::parse(text)) events.push_back(std::move(m));
      answered = true;
      cv.notify_one();
    });
  };
  channel.emit("migrate-progress", Json{{"current", -1}});  // held, then delivered first
  send(R"({"op":"listen","event":"migrate-progress"})");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 100; ++i) channel.emit("migrate-progress", Json{{"current", t * 100 + i}});
    });
  }
  bool stalled = false;
  while (!stalled) {
    page_next();
    std::unique_lock lock(mu);
    stalled = !cv.wait_for(lock, 10s, [&] { return answered; });
    answered = false;
    if (events.size() >= 401) break;
  }
  for (auto& t : threads) t.join();
  ASSERT_FALSE(stalled) << "no reply after " << events.size() << " events";
  ASSERT_EQ(events.size(), 401u);
  EXPECT_EQ(events.front()["payload"]["current"], -1);
  std::vector<int> last(4, -1);
  for (size_t i = 1; i < events.size(); ++i) {
    const int current = events[i]["payload"]["current"];
    EXPECT_GT(current % 100, last[current / 100]) << "thread " << current / 100;
    last[current / 100] = current % 100;
  }
}

}  // namespace
}  // namespace tw::bridge

namespace tw::bridge {
namespace {

// Answers as the test says, when the test says.
struct FakeUpdates final : app::UpdateHost {
  void check_update(std::function<void(CommandResult)> done) override { check_done = std::move(done); }
  void install_update(std::function<void(const Json&)> on_event, std::function<void(CommandResult)> done) override {
    install_event = std::move(on_event);
    install_done = std::move(done);
  }
  std::function<void(CommandResult)> check_done, install_done;
  std::function<void(const Json&)> install_event;
};

TEST_F(PageChannelTest, UpdateCallsReachTheUpdaterAndStreamTheDownloadEvents) {
  // Without an updater: nothing is offered (and the page is told so) and there is nothing to install.
  send(R"({"op":"checkUpdate","id":"u:1"})");
  send(R"({"op":"installUpdate","id":"u:2"})");
  EXPECT_EQ(delivered(), (std::vector<Json>{ok("u:1", Json{{"available", false}, {"configured", false}}),
                                            error("u:2", "No update pending.")}));

  FakeUpdates updates;
  channel.set_update_host(updates);
  send(R"({"op":"checkUpdate","id":"u:3"})");
  ASSERT_TRUE(updates.check_done);
  updates.check_done(Json{{"available", true}, {"version", "9.0.0"}});
  EXPECT_EQ(delivered(), std::vector<Json>{ok("u:3", Json{{"available", true}, {"version", "9.0.0"}})});

  // The download's steps are pushes; the answer comes after the last of them, even when it is
  // ready before the page has asked for that one.
  next();
  send(R"({"op":"installUpdate","id":"u:4"})");
  ASSERT_TRUE(updates.install_event && updates.install_done);
  updates.install_event(Json{{"event", "Started"}, {"data", {{"contentLength", 7}}}});
  updates.install_event(Json{{"event", "Finished"}});
  updates.install_done(std::unexpected("The update was refused"));
  EXPECT_EQ(delivered(), (std::vector<Json>{
                             Json{{"id", "u:4"}, {"progress", {{"event", "Started"}, {"data", {{"contentLength", 7}}}}}}}));
  next();
  EXPECT_EQ(delivered(), (std::vector<Json>{
                             Json{{"id", "u:4"}, {"progress", {{"event", "Finished"}}}},
                             error("u:4", "The update was refused"),
                         }));
}

TEST_F(PageChannelTest, ANewDocumentOrASecondNextReleasesTheWaitingNext) {
  // Whether the channel still holds each "next" reply made here.
  std::vector<std::weak_ptr<int>> held_replies;
  const auto tracked_next = [&] {
    auto alive = std::make_shared<int>();
    held_replies.push_back(alive);
    channel.receive(R"({"op":"next"})", reply_to_page(std::move(alive)));
  };
  tracked_next();
  tracked_next();  // a second "next" releases the first with nothing
  EXPECT_TRUE(held_replies[0].expired());
  EXPECT_FALSE(held_replies[1].expired());
  EXPECT_EQ(batches, 1);
  channel.page_changed();  // so does a new document: the old one will never read it
  EXPECT_TRUE(held_replies[1].expired());
  EXPECT_EQ(batches, 2);
  EXPECT_TRUE(delivered().empty());

  // What the old document had not received when the new one starts: its answers go to their own
  // calls, its download progress is dropped, and its events wait for the new document's listeners.
  FakeUpdates updates;
  channel.set_update_host(updates);
  send(R"({"op":"listen","event":"a"})");
  send(R"({"op":"installUpdate","id":"old:1"})");
  channel.emit("a", 1);
  updates.install_event(Json{{"event", "Started"}});
  send(R"({"op":"invoke","id":"old:2","command":"x"})");
  pending_reply(Json("late"));
  EXPECT_TRUE(arrived.empty());
  channel.page_changed();
  EXPECT_EQ(delivered(), std::vector<Json>{ok("old:2", "late")});
  channel.emit("a", 2);
  next();
  EXPECT_TRUE(arrived.empty());  // the new document does not listen yet
  send(R"({"op":"listen","event":"a"})");
  EXPECT_EQ(delivered(), (std::vector<Json>{event("a", 1), event("a", 2)}));
}

}  // namespace
}  // namespace tw::bridge
