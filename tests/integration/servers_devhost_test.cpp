// The server browser commands through the real devhost: the directory at the address given
// by --battlemetrics (a loopback fake), a live A2S query to a loopback responder, and the
// system ping tool on the loopback address.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "devhost_process.hpp"
#include "tests/a2s_responder.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

class Directory {
 public:
  Directory() {
    server_.set_keep_alive_max_count(1);
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        targets_.push_back(req.target);
      }
      res.set_content(R"({"data":[{"id":"24012345","attributes":{"name":"Night Ops","port":2001}}],"meta":{"total":1}})",
                      "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~Directory() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> targets() const {
    std::lock_guard lock(mu_);
    return targets_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<std::string> targets_;
};

TEST(ServersDevhostTest, ServerBrowserCommandsEndToEnd) {
  Directory directory;
  core::A2sInfo info;
  info.name = "Night Ops";
  info.game = "Conflict - Everon";
  info.players = 3;
  info.maxPlayers = 64;
  info.version = "1.2.0.76";
  test::UdpResponder server(test::answers_info(test::encode_info_reply(info)));
  DevhostProcess host({"--secrets", "memory", "--battlemetrics", directory.base()});

  const auto list = host.invoke("fetch_servers", Json{{"opts", {{"search", "night ops"}}}});
  ASSERT_EQ(list.body["ok"], true) << list.body;
  EXPECT_EQ(list.body["result"]["servers"][0]["name"], "Night Ops");
  EXPECT_EQ(list.body["result"]["totalEstimate"], 1);
  const auto one = host.invoke("fetch_server", Json{{"id", "24012345"}});
  ASSERT_EQ(one.body["ok"], true) << one.body;
  EXPECT_EQ(directory.targets(),
            (std::vector<std::string>{"/servers?filter[game]=reforger&page[size]=100&filter[search]=night%20ops",
                                      "/servers/24012345"}));

  const auto live = host.invoke("a2s_ping", Json{{"targets", {{{"host", "127.0.0.1"}, {"port", server.port()}}}}});
  ASSERT_EQ(live.body["ok"], true) << live.body;
  EXPECT_EQ(live.body["result"][0]["ok"], true) << live.body;
  EXPECT_EQ(live.body["result"][0]["scenario"], "Conflict - Everon");

  const auto ping = host.invoke("ping_hosts", Json{{"targets", {{{"id", "lo"}, {"ip", "127.0.0.1"}}}}});
  ASSERT_EQ(ping.body["ok"], true) << ping.body;
  EXPECT_EQ(ping.body["result"][0]["id"], "lo");
  EXPECT_TRUE(ping.body["result"][0]["ms"].is_number()) << ping.body;

  const auto refused = host.invoke("a2s_ping", Json::object());
  EXPECT_EQ(refused.body["error"], "Invalid argument `targets` of command `a2s_ping`: missing");
  EXPECT_EQ(host.stop(), 0);
}

}  // namespace
}  // namespace tw::testing
