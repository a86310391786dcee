// The shared HTTP client against a loopback server: what it sends, what it returns for any
// status, and the transport's own text for failures.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/http/http_client.hpp"

namespace tw::app {
namespace {

using namespace std::chrono_literals;

std::string header(const HttpResponse& r, const std::string& name) {
  for (const auto& [k, v] : r.headers) {
    if (k == name) return v;
  }
  return "<absent>";
}

class LoopbackServer {
 public:
  LoopbackServer() {
    server.set_tcp_nodelay(true);  // otherwise reused connections wait for delayed ACKs
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };  // one per client thread and spare
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so wait for it.
    while (!server.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~LoopbackServer() {
    release_slow();
    server.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

  // A handler that waits for this (or the server's end) stands for a server that is too slow.
  void wait_until_released() {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 10s, [&] { return released_; });
  }
  void release_slow() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loopback_.server.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1].str());
      res.set_header("X-Served-By", "loopback");
      res.set_content("body " + req.matches[1].str(), "text/plain");
    });
    loopback_.server.Get("/item/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("item " + req.matches[1].str(), "text/plain");
    });
    loopback_.server.Get("/echo-agent", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.has_header("User-Agent") ? req.get_header_value("User-Agent") : "<none>", "text/plain");
    });
    loopback_.server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + "|" + req.get_header_value("X-Token") + "|" + req.body, "text/plain");
    });
    loopback_.server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/status/200");
    });
    loopback_.server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(64 * 1024, 'x'), "text/plain");
    });
    loopback_.server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      loopback_.wait_until_released();
      res.set_content("late", "text/plain");
    });
  }

  LoopbackServer loopback_;
};

TEST_F(HttpClientTest, AnyStatusIsAResponseWithBodyAndHeaders) {
  auto client = make_http_client();
  for (int status : {200, 404, 503}) {
    SCOPED_TRACE(status);
    const auto r = client->send({.url = loopback_.url("/status/" + std::to_string(status))});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, status);
    EXPECT_EQ(r->body, "body " + std::to_string(status));
    EXPECT_EQ(header(*r, "x-served-by"), "loopback");  // names in lower case
  }
}

TEST_F(HttpClientTest, SendsTheProductUserAgent) {
  const auto r = make_http_client()->send({.url = loopback_.url("/echo-agent")});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->body, "TWLauncher/" TW_VERSION);
}

TEST_F(HttpClientTest, SettingsThatCannotBeAppliedGiveAPlainClient) {
  // Either setting unusable: the client still works, without user agent or time limit.
  const HttpClientOptions unusable[] = {{.user_agent = "TWLauncher/0.1.0", .total_timeout = -1ms},
                                        {.user_agent = "TWLauncher\r\nX-Injected: 1", .total_timeout = 15000ms}};
  for (const auto& options : unusable) {
    const auto r = make_http_client(options)->send({.url = loopback_.url("/echo-agent")});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body, "<none>");
  }
}

TEST_F(HttpClientTest, PostsBodyAndCustomHeaders) {
  const auto r = make_http_client()->send({.method = "POST",
                                           .url = loopback_.url("/echo"),
                                           .headers = {{"X-Token", "secret"}, {"Content-Type", "application/json"}},
                                           .body = R"({"a":1})"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"(POST|secret|{"a":1})");
}

// What `send` keeps is bounded (32 MiB unless the request says otherwise); a stream leaves the
// bound to its receiver.
TEST_F(HttpClientTest, BodiesPastTheBoundFailTheRequest) {
  auto client = make_http_client();
  const auto over = client->send({.url = loopback_.url("/big"), .max_body = 32 * 1024});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "The response is larger than 32768 bytes");
  const auto within = client->send({.url = loopback_.url("/big")});
  ASSERT_TRUE(within) << within.error();
  EXPECT_EQ(within->body.size(), 64u * 1024);
  size_t streamed = 0;
  const auto stream = client->stream({.url = loopback_.url("/big"), .max_body = 1},
                                     {.head = nullptr, .chunk = [&](std::string_view c) {
                                        streamed += c.size();
                                        return true;
                                      }});
  ASSERT_TRUE(stream) << stream.error();
  EXPECT_EQ(streamed, 64u * 1024);
}

TEST_F(HttpClientTest, RedirectsAreReturnedNotFollowed) {
  const auto r = make_http_client()->send({.url = loopback_.url("/moved")});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(header(*r, "location"), "/status/200");
}

TEST_F(HttpClientTest, RefusedConnectionIsTheTransportsError) {
  std::string url;
  {
    LoopbackServer gone;  // bound, then closed: nothing listens there any more
    url = gone.url("/");
  }
  const auto r = make_http_client()->send({.url = url});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Couldn't connect to server"), std::string::npos) << r.error();
}

TEST_F(HttpClientTest, SlowServerHitsTheTotalTimeLimit) {
  const auto r = make_http_client({.total_timeout = 300ms})->send({.url = loopback_.url("/slow")});
  loopback_.release_slow();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Timeout was reached"), std::string::npos) << r.error();
}

TEST_F(HttpClientTest, OnlyHttpUrlsAreFetched) {
  const auto r = make_http_client()->send({.url = "file:///etc/hostname"});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Unsupported protocol"), std::string::npos) << r.error();
}

TEST_F(HttpClientTest, ManyThreadsShareOneClient) {
  auto client = make_http_client();
  constexpr int kThreads = 8, kEach = 10;
  std::vector<std::thread> threads;
  std::vector<int> good(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string n = std::to_string(t * kEach + i);  // a distinct body per request shows no mix-ups
        const auto r = client->send({.url = loopback_.url("/item/" + n)});
        if (r && r->status == 200 && r->body == "item " + n) ++good[t];
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, std::vector<int>(kThreads, kEach));
}

}  // namespace
}  // namespace tw::app
