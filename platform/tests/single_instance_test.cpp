// The single-instance guard against real sockets in a private runtime folder: who becomes
// first, what a later start hands over (byte for byte), stale sockets, peers that misbehave,
// and cleaning up.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "temp_home.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

using namespace std::chrono_literals;

// Collects what the first instance's handler receives (on the guard's thread).
class Received {
 public:
  SecondStartHandler handler() {
    return [this](std::vector<std::string> args) {
      std::lock_guard lock(mu_);
      calls_.push_back(std::move(args));
      cv_.notify_all();
    };
  }
  std::vector<std::vector<std::string>> wait_for(size_t count) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 10s, [&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::vector<std::string>> calls_;
};

class SingleInstanceTest : public testing::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    runtime_ = root_ / "run";
    fs::create_directories(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    env_.set("XDG_RUNTIME_DIR", runtime_.string());
  }
  fs::path socket_path() const { return runtime_ / "twlauncher.sock"; }

  // A raw connection to the guard's socket.
  int connect_raw() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path().c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }

  fs::path runtime_;
};

TEST_F(SingleInstanceTest, FirstStartListensAndALaterStartHandsItsArgumentsOver) {
  Received received;
  auto first = claim_single_instance(std::vector<std::string>{"/opt/twlauncher"}, received.handler());
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->guard);
  EXPECT_FALSE(first->handed_over);

  struct stat st {};
  ASSERT_EQ(::lstat(socket_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Whatever the bytes, they arrive as they were sent, in order.
  const std::vector<std::string> args{"/usr/bin/twlauncher", "reforger://join/203.0.113.5:2001", "",
                                      std::string("a\0b", 3), "\xff\xfe not UTF-8", std::string(200000, 'x')};
  auto second = claim_single_instance(args, [](std::vector<std::string>) { FAIL() << "a later start never serves"; });
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->handed_over);
  EXPECT_FALSE(second->guard);

  auto third = claim_single_instance(std::vector<std::string>{"/usr/bin/twlauncher"}, {});
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(third->handed_over);

  const auto calls = received.wait_for(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], args);
  EXPECT_EQ(calls[1], std::vector<std::string>{"/usr/bin/twlauncher"});
}

TEST_F(SingleInstanceTest, EndingTheFirstInstanceLetsTheNextStartBeFirst) {
  {
    auto first = claim_single_instance(std::vector<std::string>{"a"}, {});
    ASSERT_TRUE(first && first->guard);
  }
  EXPECT_FALSE(fs::exists(socket_path()));
  Received received;
  auto next = claim_single_instance(std::vector<std::string>{"b"}, received.handler());
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next->guard);
  EXPECT_FALSE(next->handed_over);
}

TEST_F(SingleInstanceTest, ASocketLeftByADeadInstanceIsReplaced) {
  // A bound socket whose owner has gone: the file stays, nobody listens.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path().c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  ASSERT_TRUE(fs::exists(socket_path()));

  Received received;
  auto first = claim_single_instance(std::vector<std::string>{"a"}, received.handler());
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->guard);
  auto second = claim_single_instance(std::vector<std::string>{"b", "reforger://x"}, {});
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->handed_over);
  EXPECT_EQ(received.wait_for(1).at(0), (std::vector<std::string>{"b", "reforger://x"}));
}

TEST_F(SingleInstanceTest, MisbehavingPeersDoNotStopTheGuard) {
  Received received;
  auto first = claim_single_instance(std::vector<std::string>{"a"}, received.handler());
  ASSERT_TRUE(first && first->guard);

  // Garbage, a count past the limit, a message cut short, and a peer that never speaks.
  for (const std::string& junk : {std::string("hello"), std::string("TWL1\xff\xff\xff\x7f", 8),
                                 std::string("TWL1\x02\0\0\0\x01\0\0\0a", 13)}) {
    const int fd = connect_raw();
    ASSERT_EQ(::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL), static_cast<ssize_t>(junk.size()));
    ::close(fd);
  }
  const int silent = connect_raw();

  auto later = claim_single_instance(std::vector<std::string>{"z", "reforger://join/1.2.3.4:2001"}, {});
  ASSERT_TRUE(later) << later.error();
  EXPECT_TRUE(later->handed_over);
  const auto calls = received.wait_for(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"z", "reforger://join/1.2.3.4:2001"}));
  ::close(silent);
}

TEST_F(SingleInstanceTest, ALockFileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file owned by another user";
  const fs::path lock = runtime_ / "twlauncher.lock";
  put(lock, "");
  ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
  auto claim = claim_single_instance(std::vector<std::string>{"a"}, {});
  ASSERT_FALSE(claim);
  EXPECT_NE(claim.error().find("belongs to another user"), std::string::npos) << claim.error();
}

}  // namespace
}  // namespace tw::platform
