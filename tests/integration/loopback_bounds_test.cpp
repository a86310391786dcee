// The loopback server under slow and oversized requests from another local program: the real
// devhost, spoken to over raw sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "devhost_process.hpp"

using tw::Json;
using tw::testing::DevhostProcess;
using namespace std::chrono_literals;

namespace {

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Everything the server sends until it closes the connection, or what came before `limit`.
struct Received {
  std::string text;
  bool closed = false;
};
Received read_until_closed(int fd, std::chrono::milliseconds limit) {
  Received out;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      out.closed = true;
      return out;
    }
    out.text.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

// 64 connections whose headers trickle in cannot hold the threads the page's own calls need,
// and each is closed once its request has taken longer than the bound to arrive.
TEST(LoopbackBounds, SlowRequestsDoNotStarveThePage) {
  DevhostProcess host;
  std::vector<int> slow;
  for (int i = 0; i < 64; ++i) {
    const int fd = connect_to(host.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, "POST /api/invoke/get_app_state HTTP/1.1\r\n"));
    slow.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (const int fd : slow) (void)::send(fd, "X", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(250ms);
    }
  });
  std::this_thread::sleep_for(300ms);  // every slow connection has been taken up by now

  // The client gives up after a second without an answer.
  auto cli = host.client();
  cli.set_connection_timeout(1s);
  cli.set_read_timeout(1s);
  const auto answer = cli.Post("/api/invoke/get_app_state", {{"Authorization", "Bearer " + host.token()}}, "{}",
                               "application/json");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(Json::parse(answer->body).value("ok", false), true);

  // The server gives a request 5 s to arrive; well after that every slow one has been closed.
  size_t closed = 0;
  for (const int fd : slow) closed += read_until_closed(fd, 8s).closed ? 1 : 0;
  done = true;
  trickle.join();
  for (const int fd : slow) ::close(fd);
  EXPECT_EQ(closed, slow.size());
}

// A body announced as 16 MiB: without the token it is refused on its headers alone, and so is
// one past the 1 MiB bound with the token; the server answers and closes while the client has
// sent a few KiB of it.
TEST(LoopbackBounds, LargeBodiesAreRefusedBeforeTheyAreRead) {
  DevhostProcess host;
  const std::string host_header = "Host: 127.0.0.1:" + std::to_string(host.port()) + "\r\n";
  const std::pair<std::string, const char*> cases[] = {
      {"", "HTTP/1.1 401"},
      {"Authorization: Bearer " + host.token() + "\r\n", "HTTP/1.1 413"},
  };
  for (const auto& [auth, status] : cases) {
    SCOPED_TRACE(status);
    const int fd = connect_to(host.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, "POST /api/invoke/get_app_state HTTP/1.1\r\n" + host_header + auth +
                                 "Content-Type: application/json\r\nContent-Length: 16777216\r\n\r\n" +
                                 std::string(4096, ' ')));
    const Received got = read_until_closed(fd, 3s);
    ::close(fd);
    EXPECT_TRUE(got.text.starts_with(status)) << got.text;
    EXPECT_TRUE(got.closed) << "the connection ends with the refusal";
  }
  // A body within the bound is still read and answered.
  const auto fits = host.invoke("get_app_state", "{\"pad\":\"" + std::string(900 * 1024, 'x') + "\"}");
  EXPECT_EQ(fits.status, 200);
}
