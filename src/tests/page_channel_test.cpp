// The native half of the window's transport: messages from the page in, scripts for the page
// out, the window's own calls, and events that wait for the page's listeners.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "bridge/external_links.hpp"
#include "bridge/page_channel.hpp"

namespace tw::bridge {
namespace {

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
  // The JSON each script hands to the page's receiver.
  std::vector<Json> delivered() {
    std::vector<Json> out;
    constexpr std::string_view kLead = "window.__TW_SHELL_DELIVER__ && window.__TW_SHELL_DELIVER__(JSON.parse(";
    for (const auto& s : scripts) {
      EXPECT_TRUE(s.starts_with(kLead) && s.ends_with("));")) << s;
      // The argument is a single-quoted string literal holding the message's JSON text.
      out.push_back(Json::parse(unquote(s.substr(kLead.size(), s.size() - kLead.size() - 3))));
    }
    scripts.clear();
    return out;
  }
  // The text of a single-quoted script string, as the engine reads it; fails the test on an
  // escape the writer should not need or on a quote or line break left raw.
  static std::string unquote(std::string_view literal) {
    EXPECT_TRUE(literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'') << literal;
    std::string text;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
      const char c = literal[i];
      EXPECT_TRUE(c != '\'' && c != '\n' && c != '\r') << "raw quote or line break in " << literal;
      if (c != '\\') {
        text += c;
      } else if (literal[i + 1] == '\\' || literal[i + 1] == '\'') {
        text += literal[++i];
      } else if (literal.substr(i, 6) == "\\u2028" || literal.substr(i, 6) == "\\u2029") {
        text += literal[i + 5] == '8' ? "\u2028" : "\u2029";
        i += 5;
      } else {
        ADD_FAILURE() << "unexpected escape in " << literal;
      }
    }
    return text;
  }
  static Json ok(const char* id, Json value) { return Json{{"id", id}, {"ok", true}, {"value", std::move(value)}}; }
  static Json error(const char* id, const std::string& text) { return Json{{"id", id}, {"ok", false}, {"error", text}}; }
  static Json event(const char* name, Json payload) { return Json{{"event", name}, {"payload", std::move(payload)}}; }

  FakeHost host;
  std::vector<std::pair<std::string, Json>> invoked;
  std::function<void(CommandResult)> pending_reply;
  std::vector<std::string> scripts;
  PageChannel channel{[this](std::string_view command, const Json& args, std::function<void(CommandResult)> reply) {
                        invoked.emplace_back(std::string(command), args);
                        pending_reply = std::move(reply);
                      },
                      host, [this](std::string script) { scripts.push_back(std::move(script)); }};
};

TEST_F(PageChannelTest, InvokeRunsTheCommandAndAnswersTheCall) {
  channel.receive(R"({"op":"invoke","id":"s:1","command":"get_app_state","args":null})");
  ASSERT_EQ(invoked.size(), 1u);
  EXPECT_EQ(invoked[0].first, "get_app_state");
  EXPECT_TRUE(invoked[0].second.is_null());
  EXPECT_TRUE(scripts.empty());  // nothing until the command answers
  pending_reply(Json{{"version", "0.1.0"}});
  EXPECT_EQ(delivered(), std::vector<Json>{ok("s:1", Json{{"version", "0.1.0"}})});

  channel.receive(R"({"op":"invoke","id":"s:2","command":"verify_mod","args":{"guid":"5AB"}})");
  EXPECT_EQ(invoked[1].second, (Json{{"guid", "5AB"}}));
  pending_reply(std::unexpected("Mod not found"));
  EXPECT_EQ(delivered(), std::vector<Json>{error("s:2", "Mod not found")});

  // No args member: the command gets "no arguments".
  channel.receive(R"({"op":"invoke","id":"s:3","command":"game_status"})");
  EXPECT_TRUE(invoked[2].second.is_null());
}

TEST_F(PageChannelTest, ReplyScriptsCarryAnyTextIntact) {
  // Quotes of both kinds, backslashes and line separators stay inside the literal; bytes that
  // are not UTF-8 (which would make the JSON writer throw) become U+FFFD.
  channel.receive(R"({"op":"invoke","id":"s:1","command":"x"})");
  pending_reply(Json("\");alert(1);//\u2028\u2029\n</script>\xff'); \\'"));
  EXPECT_EQ(delivered().at(0)["value"], "\");alert(1);//\u2028\u2029\n</script>\xef\xbf\xbd'); \\'");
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
    channel.receive(Json{{"op", "window"}, {"id", "w"}, {"action", name}}.dump());
    EXPECT_EQ(host.actions, std::vector<WindowAction>{action}) << name;
    EXPECT_EQ(delivered(), std::vector<Json>{ok("w", nullptr)}) << name;
  }
  host.actions.clear();
  channel.receive(R"({"op":"window","id":"w","action":"Minimize"})");
  EXPECT_TRUE(host.actions.empty());
  EXPECT_EQ(delivered(), std::vector<Json>{error("w", "Unknown window action: Minimize")});
}

TEST_F(PageChannelTest, DialogsAnswerWhenTheUserHas) {
  channel.receive(R"({"op":"pickFolder","id":"p","title":"Choose the library folder"})");
  channel.receive(R"({"op":"confirm","id":"c","text":"Move the library?"})");
  EXPECT_TRUE(scripts.empty());
  host.confirm_done(false);
  host.folder_done(std::string("/home/me/Mods"));
  EXPECT_EQ(delivered(), (std::vector<Json>{ok("c", false), ok("p", "/home/me/Mods")}));
  channel.receive(R"({"op":"pickFolder","id":"p2","title":""})");
  host.folder_done(std::nullopt);
  channel.receive(R"({"op":"message","id":"m","text":"Done"})");
  EXPECT_EQ(delivered(), (std::vector<Json>{ok("p2", nullptr), ok("m", nullptr)}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"pickFolder Choose the library folder", "confirm Move the library?",
                                                  "pickFolder ", "message Done"}));
}

TEST_F(PageChannelTest, OnlyBrowserAndMailAddressesOpenOutside) {
  for (const char* url : {"https://reforger.armaplatform.com/workshop", "HTTP://example.com", "mailto:a@b.c",
                          "tel:+420123"}) {
    channel.receive(Json{{"op", "openExternal"}, {"id", "o"}, {"url", url}}.dump());
    EXPECT_EQ(delivered(), std::vector<Json>{ok("o", nullptr)}) << url;
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "twl://app/", "steam://run/1874880",
                          "reforger://join/1.2.3.4:2001", "example.com", "https"}) {
    channel.receive(Json{{"op", "openExternal"}, {"id", "o"}, {"url", url}}.dump());
    EXPECT_EQ(delivered(), std::vector<Json>{error("o", std::string("Cannot open ") + url +
                                                           " (only http, https, mailto and tel addresses open "
                                                           "outside the launcher)")})
        << url;
  }
  EXPECT_EQ(host.calls.size(), 4u);
  channel.receive(R"({"op":"openExternal","id":"o","url":"https://broken.example"})");
  EXPECT_EQ(delivered(), std::vector<Json>{error("o", "Cannot open https://broken.example (no browser)")});
  channel.receive(R"({"op":"restart","id":"r"})");
  EXPECT_EQ(delivered(), std::vector<Json>{error("r", "Cannot restart (test)")});
}

TEST_F(PageChannelTest, CopyTextHandsTheTextToTheClipboardAndPassesItsFailureOn) {
  channel.receive(R"({"op":"copyText","id":"c","text":"TWP1:3xyZ \u00e9"})");
  EXPECT_EQ(delivered(), std::vector<Json>{ok("c", nullptr)});
  channel.receive(R"({"op":"copyText","id":"d","text":""})");
  EXPECT_EQ(delivered(), std::vector<Json>{error("d", "Cannot copy (test)")});
  channel.receive(R"({"op":"copyText","id":"e"})");
  EXPECT_EQ(delivered(), std::vector<Json>{error("e", "Malformed message from the page (`copyText` needs a string `text`)")});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"copy TWP1:3xyZ \xc3\xa9", "copy "}));
}

TEST_F(PageChannelTest, MalformedMessages) {
  for (const char* message : {"not json", "[1]", R"({"op":"invoke"})", R"({"op":"invoke","id":7})", "",
                              R"({"id":"a","id":"b","op":"invoke","command":"x"})"}) {
    channel.receive(message);
  }
  EXPECT_TRUE(scripts.empty());
  EXPECT_TRUE(invoked.empty());
  channel.receive(R"({"id":"x"})");
  channel.receive(R"({"op":"invoke","id":"y","command":5})");
  channel.receive(R"({"op":"launch","id":"z"})");
  EXPECT_EQ(delivered(), (std::vector<Json>{
                             error("x", "Malformed message from the page (no `op`)"),
                             error("y", "Malformed message from the page (`invoke` needs a string `command`)"),
                             error("z", "Malformed message from the page (unknown `op` launch)"),
                         }));
  EXPECT_TRUE(invoked.empty());
}

TEST_F(PageChannelTest, EventsWaitForTheirListenerAndKeepTheirOrder) {
  channel.emit("deep-link", Json{{"url", "reforger://join/1.1.1.1:1"}});
  channel.emit("migrate-progress", Json{{"stage", "copy"}});
  channel.emit("deep-link", Json{{"url", "reforger://join/2.2.2.2:2"}});
  EXPECT_TRUE(scripts.empty());

  channel.receive(R"({"op":"listen","event":"deep-link"})");
  EXPECT_EQ(delivered(), (std::vector<Json>{event("deep-link", {{"url", "reforger://join/1.1.1.1:1"}}),
                                            event("deep-link", {{"url", "reforger://join/2.2.2.2:2"}})}));
  channel.receive(R"({"op":"listen","event":"deep-link"})");  // a second listener: nothing again
  EXPECT_TRUE(scripts.empty());
  channel.emit("deep-link", Json{{"url", "reforger://join/3.3.3.3:3"}});
  EXPECT_EQ(delivered(), std::vector<Json>{event("deep-link", {{"url", "reforger://join/3.3.3.3:3"}})});

  // A new document has no listeners yet: events wait for it again.
  channel.page_changed();
  channel.emit("deep-link", Json{{"url", "reforger://join/4.4.4.4:4"}});
  EXPECT_TRUE(scripts.empty());
  channel.receive(R"({"op":"listen","event":"migrate-progress"})");
  channel.receive(R"({"op":"listen","event":"deep-link"})");
  EXPECT_EQ(delivered(), (std::vector<Json>{event("migrate-progress", {{"stage", "copy"}}),
                                            event("deep-link", {{"url", "reforger://join/4.4.4.4:4"}})}));
}

TEST_F(PageChannelTest, HeldEventsAreBoundedOldestFirstOut) {
  for (size_t i = 0; i < kHeldEventLimit + 5; ++i) channel.emit("migrate-progress", Json{{"current", i}});
  channel.receive(R"({"op":"listen","event":"migrate-progress"})");
  const auto events = delivered();
  ASSERT_EQ(events.size(), kHeldEventLimit);
  EXPECT_EQ(events.front()["payload"]["current"], 5);
  EXPECT_EQ(events.back()["payload"]["current"], kHeldEventLimit + 4);
}

TEST_F(PageChannelTest, EventsFromManyThreadsAllArriveEachThreadInOrder) {
  std::mutex mu;
  PageChannel threaded([](auto, auto&, auto) {}, host, [&](std::string s) {
    std::lock_guard lock(mu);
    scripts.push_back(std::move(s));
  });
  threaded.emit("migrate-progress", Json{{"current", -1}});  // held, then delivered first
  threaded.receive(R"({"op":"listen","event":"migrate-progress"})");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&threaded, t] {
      for (int i = 0; i < 100; ++i) threaded.emit("migrate-progress", Json{{"current", t * 100 + i}});
    });
  }
  for (auto& t : threads) t.join();
  const auto events = delivered();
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
  channel.receive(R"({"op":"checkUpdate","id":"u:1"})");
  channel.receive(R"({"op":"installUpdate","id":"u:2"})");
  EXPECT_EQ(delivered(), (std::vector<Json>{ok("u:1", Json{{"available", false}, {"configured", false}}),
                                            error("u:2", "No update pending.")}));

  FakeUpdates updates;
  channel.set_update_host(updates);
  channel.receive(R"({"op":"checkUpdate","id":"u:3"})");
  ASSERT_TRUE(updates.check_done);
  updates.check_done(Json{{"available", true}, {"version", "9.0.0"}});
  EXPECT_EQ(delivered(), std::vector<Json>{ok("u:3", Json{{"available", true}, {"version", "9.0.0"}})});

  channel.receive(R"({"op":"installUpdate","id":"u:4"})");
  ASSERT_TRUE(updates.install_event && updates.install_done);
  updates.install_event(Json{{"event", "Started"}, {"data", {{"contentLength", 7}}}});
  updates.install_event(Json{{"event", "Finished"}});
  updates.install_done(std::unexpected("The update was refused"));
  EXPECT_EQ(delivered(), (std::vector<Json>{
                             Json{{"id", "u:4"}, {"progress", {{"event", "Started"}, {"data", {{"contentLength", 7}}}}}},
                             Json{{"id", "u:4"}, {"progress", {{"event", "Finished"}}}},
                             error("u:4", "The update was refused"),
                         }));
}

}  // namespace
}  // namespace tw::bridge
