// The real devhost process: how it announces itself, who may talk to it, the bridge and event
// channel over HTTP, the page, and a clean stop with a stream still open.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devhost_process.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

// The data lines of every "deep-link" message in a stream.
std::vector<std::string> deep_link_events(const std::string& stream_text) {
  std::vector<std::string> out;
  constexpr std::string_view kLead = "event: deep-link\ndata: ";
  for (size_t at = stream_text.find(kLead); at != std::string::npos; at = stream_text.find(kLead, at + 1)) {
    const size_t start = at + kLead.size();
    const size_t end = stream_text.find("\n\n", start);
    if (end == std::string::npos) break;
    out.push_back(stream_text.substr(start, end - start));
  }
  return out;
}

bool is_hex_token(std::string_view s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(DevhostTest, AnnouncesItselfAndListensOnLoopbackOnly) {
  DevhostProcess host;
  ASSERT_GT(host.port(), 0) << host.first_line();
  EXPECT_EQ(host.first_line(), "devhost listening on http://127.0.0.1:" + std::to_string(host.port()) +
                                   "/?token=" + host.token());
  EXPECT_TRUE(is_hex_token(host.token())) << host.token();

  auto local = host.client();
  const auto page = local.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // Another loopback address reaches every socket bound to all interfaces, but not ours.
  httplib::Client other("127.0.0.2", host.port());
  other.set_connection_timeout(2, 0);
  EXPECT_FALSE(other.Get("/"));

  // A second devhost gets a port and a token of its own.
  DevhostProcess second;
  EXPECT_NE(second.port(), host.port());
  EXPECT_NE(second.token(), host.token());
  // Stopped right after its announcement, it still ends on its own and cleanly.
  EXPECT_EQ(second.stop(), 0);
}

TEST(DevhostTest, RefusesCallsWithoutTheToken) {
  DevhostProcess host;
  auto cli = host.client();
  const std::string wrong = std::string(host.token().size(), '0');
  const httplib::Headers none;
  const httplib::Headers bad{{"Authorization", "Bearer " + wrong}};
  const httplib::Headers not_bearer{{"Authorization", host.token()}};
  for (const auto* headers : {&none, &bad, &not_bearer}) {
    const auto invoke = cli.Post("/api/invoke/get_app_state", *headers, "", "application/json");
    ASSERT_TRUE(invoke);
    EXPECT_EQ(invoke->status, 401);
    const auto second = cli.Post("/api/second-start", *headers, R"({"args":["reforger://x"]})", "application/json");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 401);
    for (const char* path : {"/api/update/check", "/api/update/install", "/api/restart"}) {
      const auto update = cli.Post(path, *headers, "", "application/json");
      ASSERT_TRUE(update);
      EXPECT_EQ(update->status, 401) << path;
    }
    const auto restarts = cli.Get("/api/restarts", *headers);
    ASSERT_TRUE(restarts);
    EXPECT_EQ(restarts->status, 401);
  }
  for (const std::string& query : std::vector<std::string>{"", "?token=" + wrong, "?token=" + host.token().substr(1)}) {
    const auto events = cli.Get(("/api/events" + query).c_str());
    ASSERT_TRUE(events);
    EXPECT_EQ(events->status, 401) << query;
  }
}

TEST(DevhostTest, RefusesOtherOrigins) {
  DevhostProcess host;
  auto cli = host.client();
  const auto port = std::to_string(host.port());
  for (const std::string& origin :
       std::vector<std::string>{"http://evil.example", "http://localhost:" + port, "https://127.0.0.1:" + port, "null"}) {
    SCOPED_TRACE(origin);
    const httplib::Headers headers{{"Authorization", "Bearer " + host.token()}, {"Origin", origin}};
    const auto invoke = cli.Post("/api/invoke/get_app_state", headers, "", "application/json");
    ASSERT_TRUE(invoke);
    EXPECT_EQ(invoke->status, 403);
    const auto page = cli.Get("/", headers);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 403);
  }
  // The devhost's own origin is the page's, and is let through.
  const httplib::Headers own{{"Authorization", "Bearer " + host.token()}, {"Origin", host.origin()}};
  const auto invoke = cli.Post("/api/invoke/no_such_command", own, "", "application/json");
  ASSERT_TRUE(invoke);
  EXPECT_EQ(invoke->status, 200);
}

// A page elsewhere whose name is re-pointed at 127.0.0.1 still sends its own name as Host.
TEST(DevhostTest, AnswersOnlyItsOwnHostNames) {
  DevhostProcess host;
  auto cli = host.client();
  const auto port = std::to_string(host.port());
  const httplib::Headers auth{{"Authorization", "Bearer " + host.token()}};
  struct Case {
    std::string host;
    int status;
  };
  for (const Case& c : std::vector<Case>{{"127.0.0.1:" + port, 200},
                                         {"localhost:" + port, 200},
                                         {"LocalHost:" + port, 200},
                                         {"evil.example:" + port, 403},
                                         {"127.0.0.1", 403},
                                         {"127.0.0.1:1" + port, 403},
                                         {"127.0.0.2:" + port, 403},
                                         {"localhost.evil.example:" + port, 403}}) {
    SCOPED_TRACE(c.host);
    httplib::Headers headers = auth;
    headers.emplace("Host", c.host);
    const auto invoke = cli.Post("/api/invoke/get_app_state", headers, "", "application/json");
    ASSERT_TRUE(invoke);
    EXPECT_EQ(invoke->status, c.status);
    const auto page = cli.Get("/", headers);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, c.status);
  }
}

TEST(DevhostTest, BridgeErrorsComeBackAsReplies) {
  DevhostProcess host;
  const auto unknown = host.invoke("foo");
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(unknown.body, (Json{{"ok", false}, {"error", "Unknown command: foo"}}));

  for (const std::string& body : std::vector<std::string>{"{", "{\"a\":1,\"a\":2}", "nul", "{} trailing", std::string("\"\xff\"")}) {
    SCOPED_TRACE(body);
    const auto malformed = host.invoke("get_app_state", body);
    EXPECT_EQ(malformed.status, 200);
    ASSERT_TRUE(malformed.body.is_object());
    EXPECT_EQ(malformed.body["ok"], false);
    EXPECT_TRUE(malformed.body["error"].get<std::string>().starts_with("Malformed request body (")) << malformed.body;
  }
  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.invoke("foo").body["error"], "Unknown command: foo");

  const auto bad_args = host.second_start({});
  EXPECT_EQ(bad_args.status, 200);
  EXPECT_EQ(bad_args.body, (Json{{"ok", true}, {"result", nullptr}}));
}

TEST(DevhostTest, SecondStartLinksArriveAsEventsAndStopIsClean) {
  DevhostProcess host;
  EventStream stream(host, host.token());
  ASSERT_TRUE(stream.wait_for(": connected\n\n")) << stream.text();

  // Upper case is no link: this start raises nothing.
  EXPECT_EQ(host.second_start({"/usr/bin/twlauncher", "REFORGER://x"}).status, 200);
  EXPECT_EQ(host.second_start({"/usr/bin/twlauncher", "reforger://join/1.2.3.4:2001"}).status, 200);
  ASSERT_TRUE(stream.wait_for("1.2.3.4:2001")) << stream.text();
  // Events keep their order on one stream, so the first start's event would have come first.
  EXPECT_EQ(deep_link_events(stream.text()), std::vector<std::string>{R"({"url":"reforger://join/1.2.3.4:2001"})"});

  // SIGTERM with the stream open: the stream ends and the process exits normally.
  EXPECT_EQ(host.stop(), 0);
  EXPECT_TRUE(stream.wait_for_end());
  EXPECT_EQ(stream.status(), 200);
}

TEST(DevhostTest, ServesThePageWithTheShellForAnyPagePath) {
  DevhostProcess host;
  auto cli = host.client();
  for (const char* path : {"/", "/servers", "/mods/5AB?x=1"}) {
    SCOPED_TRACE(path);
    const auto res = cli.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const auto head_end = res->body.find("</head>");
    const auto shell = res->body.find("\"transport\":\"loopback\"");  // the filled-in shell
    EXPECT_NE(res->body.find("<title>TWLauncher</title>"), std::string::npos);
    EXPECT_NE(shell, std::string::npos);
    EXPECT_LT(shell, head_end);
    // The token reaches the page through its address only, never through the served text.
    EXPECT_EQ(res->body.find(host.token()), std::string::npos);
  }
  const auto api = cli.Get("/api/nothing");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->status, 404);
}

TEST(DevhostTest, RefusesBadFlags) {
  const std::vector<std::vector<std::string>> refused = {{"--bogus", "1"}, {"--port", "70000"}, {"--port"}, {"--secrets", "plain"}};
  for (const auto& flags : refused) {
    EXPECT_EQ(DevhostProcess::run_to_exit(flags), 2) << flags[0];
  }
}

}  // namespace
}  // namespace tw::testing
