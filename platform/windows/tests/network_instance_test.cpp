// The UDP socket over loopback and the single-instance hand-over.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <condition_variable>
#include <mutex>

#include "../single_instance.hpp"
#include "../win_util.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

using namespace std::chrono_literals;

// A plain Winsock socket on 127.0.0.1 that answers each datagram with "re:" and its content.
class Responder {
 public:
  // WSAStartup has to come before any other socket call and is balanced by WSACleanup in the
  // destructor. The address is bound with its port left at zero, so the system picks a free one
  // and runs side by side do not collide.
  Responder() {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
    s_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    // getsockname fills in the port the system chose. It arrives in network byte order, hence
    // ntohs before the tests pass it to connect.
    int len = sizeof at;
    ::getsockname(s_, reinterpret_cast<sockaddr*>(&at), &len);
    port_ = ntohs(at.sin_port);
  }
  ~Responder() {
    ::closesocket(s_);
    ::WSACleanup();
  }
  uint16_t port() const { return port_; }
  // Blocks until a datagram arrives, with no timeout, so a test must send before it calls this. No
  // second thread is needed: the datagram waits in the socket's queue, and the reply then waits in
  // the sender's.
  void answer_one() {
    char buffer[2048];
    sockaddr_in from{};
    int len = sizeof from;
    const int n = ::recvfrom(s_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Only an error is negative. An empty datagram gives 0 and is still answered, with a bare
    // "re:".
    if (n < 0) return;
    const std::string reply = "re:" + std::string(buffer, n);
    ::sendto(s_, reply.data(), static_cast<int>(reply.size()), 0, reinterpret_cast<sockaddr*>(&from), len);
  }

 private:
  SOCKET s_ = INVALID_SOCKET;
  uint16_t port_ = 0;
};

TEST(WindowsUdp, LoopbackRoundTripAndTimeout) {
  Responder responder;
  auto socket = make_native_platform()->open_udp_socket();
  ASSERT_TRUE(socket) << socket.error();
  const auto connected = (*socket)->connect("localhost", responder.port());
  ASSERT_TRUE(connected) << connected.error();

  std::array<uint8_t, 64> buffer{};
  // A timeout counts as success with an empty optional, so callers can tell silence from a socket
  // error.
  auto nothing = (*socket)->receive(buffer, 50ms);
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_EQ(*nothing, std::nullopt) << "nothing sent, nothing comes";

  // Four 0xFF bytes and 20 characters make 24 bytes, and the answer with "re:" in front is 27.
  // That fits the 64-byte buffer here but not the 8-byte one further down.
  const std::string ping = "\xFF\xFF\xFF\xFFTSource Engine Query";
  ASSERT_TRUE((*socket)->send({reinterpret_cast<const uint8_t*>(ping.data()), ping.size()}));
  responder.answer_one();
  auto got = (*socket)->receive(buffer, 2s);
  ASSERT_TRUE(got) << got.error();
  // Two layers: `got` says whether the call worked, `*got` whether a datagram came, and `**got` is
  // its length in bytes.
  ASSERT_TRUE(*got);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), **got), "re:" + ping);

  // A reply longer than the buffer is cut to it.
  ASSERT_TRUE((*socket)->send({reinterpret_cast<const uint8_t*>(ping.data()), ping.size()}));
  responder.answer_one();
  std::array<uint8_t, 8> small{};
  got = (*socket)->receive(small, 2s);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, small.size());
}

TEST(WindowsUdp, NamesWithoutAnIpv4AddressFail) {
  auto socket = make_native_platform()->open_udp_socket();
  ASSERT_TRUE(socket) << socket.error();
  // A well-formed IPv6 address is refused at connect, with an error that speaks of resolving.
  const auto v6 = (*socket)->connect("::1", 27016);
  ASSERT_FALSE(v6);
  EXPECT_EQ(v6.error(), "could not resolve to any address");
}

constexpr wchar_t kTestInstance[] = L"TWLauncherTest";

// Shared between the hand-over callback and the test body. The callback appends under the mutex
// and then notifies, so `received` is only touched with the lock held.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<std::string>> received;
};

TEST(WindowsSingleInstance, ALaterStartHandsItsArgumentsOver) {
  // Declared before `first`, so it is destroyed after the guard whose callback holds a reference
  // to it.
  Inbox inbox;
  const std::vector<std::string> first_args{"C:\\TWLauncher\\twlauncher.exe"};
  auto first = win::claim_instance(kTestInstance, first_args, [&inbox](std::vector<std::string> args) {
    std::lock_guard lock(inbox.mutex);
    inbox.received.push_back(std::move(args));
    inbox.changed.notify_all();
  });
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->guard);
  EXPECT_FALSE(first->handed_over);

  // Peers that say nothing useful cost the guard nothing: one that leaves at once, one that
  // sends something else.
  const auto pipe_name = win::instance_pipe_name(kTestInstance);
  ASSERT_TRUE(pipe_name) << pipe_name.error();
  for (const std::string junk : {"", "HTTP/1.1 200 OK\r\n"}) {
    // Opening a pipe whose instances are all busy fails at once, so each peer first waits up to
    // five seconds for a free one. `stray` closes at the end of each pass, which for the empty
    // string means connecting and leaving without a byte.
    ASSERT_TRUE(::WaitNamedPipeW(pipe_name->c_str(), 5000));
    win::Handle stray(::CreateFileW(pipe_name->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
    ASSERT_TRUE(stray) << win::last_error_text();
    DWORD n = 0;
    if (!junk.empty()) ::WriteFile(stray.get(), junk.data(), static_cast<DWORD>(junk.size()), &n, nullptr);
  }

  // The named mutex is per session, so a second claim from this same process is a later start.
  const std::vector<std::string> later{"C:\\TWLauncher\\twlauncher.exe", "reforger://join/203.0.113.5:2001?p=Jos%C3%A9",
                                       "", "\xc3\xa9t\xc3\xa9"};
  // Two rounds show that the first instance goes on listening after a hand-over. The later start's
  // own callback must not run.
  for (int round = 0; round < 2; ++round) {
    auto second = win::claim_instance(kTestInstance, later, [](std::vector<std::string>) { ADD_FAILURE() << "not first"; });
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(second->handed_over);
    EXPECT_FALSE(second->guard);
  }
  {
    std::unique_lock lock(inbox.mutex);
    // The predicate is checked before waiting, so hand-overs that already arrived are not missed.
    // Had the junk peers been delivered as well, the first entry would differ from `later`.
    ASSERT_TRUE(inbox.changed.wait_for(lock, 5s, [&] { return inbox.received.size() == 2; }));
    EXPECT_EQ(inbox.received[0], later);
    EXPECT_EQ(inbox.received[1], later);
  }

  // Once the first instance is gone, the next start is first again.
  first->guard.reset();
  auto again = win::claim_instance(kTestInstance, first_args, [](std::vector<std::string>) {});
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->guard);
  EXPECT_FALSE(again->handed_over);
}

}  // namespace
}  // namespace tw::platform
