// The real UDP socket against plain POSIX peers on the loopback interface.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

#include "tw/platform/platform.hpp"

using namespace std::chrono_literals;

namespace {

// A bound loopback UDP socket on a free port; `echo_once` answers the first datagram.
class Peer {
 public:
  Peer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Peer() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  uint16_t port() const { return port_; }

  // Receives one datagram and sends back `reply` (the received bytes when empty).
  void echo_once(std::vector<uint8_t> reply = {}) {
    std::array<uint8_t, 2048> buf{};
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    ASSERT_GT(n, 0);
    if (reply.empty()) reply.assign(buf.begin(), buf.begin() + n);
    ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

std::unique_ptr<tw::platform::UdpSocket> open() {
  auto platform = tw::platform::make_native_platform();
  auto s = platform->open_udp_socket();
  EXPECT_TRUE(s) << s.error();
  return s ? std::move(*s) : nullptr;
}

}  // namespace

TEST(UdpSocket, ExchangesOneDatagramWithANamedHost) {
  Peer peer;
  std::thread t([&] { peer.echo_once(); });
  auto s = open();
  ASSERT_TRUE(s);
  // "localhost" may resolve to ::1 first: the IPv6 answer is passed over for the IPv4 one.
  ASSERT_TRUE(s->connect("localhost", peer.port()));
  const std::vector<uint8_t> ping = {0xFF, 0xFF, 0xFF, 0xFF, 0x54};
  ASSERT_TRUE(s->send(ping));
  std::array<uint8_t, 4096> buf{};
  const auto got = s->receive(buf, 2000ms);
  t.join();
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + **got), ping);
}

TEST(UdpSocket, LongerDatagramIsCutToTheBuffer) {
  Peer peer;
  std::thread t([&] { peer.echo_once(std::vector<uint8_t>(100, 7)); });
  auto s = open();
  ASSERT_TRUE(s->connect("127.0.0.1", peer.port()));
  ASSERT_TRUE(s->send(std::vector<uint8_t>{1}));
  std::array<uint8_t, 10> buf{};
  const auto got = s->receive(buf, 2000ms);
  t.join();
  ASSERT_TRUE(got && got->has_value());
  EXPECT_EQ(**got, 10u);
}

TEST(UdpSocket, SilenceIsATimeOutNotAnError) {
  Peer peer;  // bound, never answers
  auto s = open();
  ASSERT_TRUE(s->connect("127.0.0.1", peer.port()));
  ASSERT_TRUE(s->send(std::vector<uint8_t>{1}));
  std::array<uint8_t, 16> buf{};
  const auto start = std::chrono::steady_clock::now();
  const auto got = s->receive(buf, 150ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(got) << got.error();
  EXPECT_FALSE(got->has_value());
  EXPECT_GE(waited, 140ms) << "the wait lasts its whole time-out";
}

TEST(UdpSocket, RefusedPortIsAReceiveError) {
  Peer peer;
  const uint16_t port = peer.port();
  peer.close();  // nobody listens there now: the host answers with port unreachable
  auto s = open();
  ASSERT_TRUE(s->connect("127.0.0.1", port));
  ASSERT_TRUE(s->send(std::vector<uint8_t>{1}));
  std::array<uint8_t, 16> buf{};
  const auto got = s->receive(buf, 2000ms);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Connection refused");
}

TEST(UdpSocket, ConnectErrorsNameTheStep) {
  auto s = open();
  const auto unresolved = s->connect("no-such-host.invalid", 2001);
  ASSERT_FALSE(unresolved);
  EXPECT_FALSE(unresolved.error().empty());
  EXPECT_NE(unresolved.error(), "could not resolve to any address") << "the resolver's own text";

  const auto v6_only = s->connect("::1", 2001);
  ASSERT_FALSE(v6_only);
  EXPECT_EQ(v6_only.error(), "could not resolve to any address");
}
