// The loopback server under slow and oversized requests from another local program: the real
// devhost, spoken to over raw sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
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

// The process's peak resident memory, in KiB (VmHWM).
long peak_rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// `size` zero bytes compressed by zlib, as gzip (`gzip`) or as a zlib stream ("deflate").
std::string compressed_zeros(size_t size, bool gzip) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buf[1 << 16];
  for (size_t left = size; left > 0 || z.avail_in > 0;) {
    if (z.avail_in == 0) {
      const size_t n = std::min(left, zeros.size());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      z.avail_in = static_cast<uInt>(n);
      left -= n;
    }
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, Z_NO_FLUSH);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = deflate(&z, Z_FINISH);
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc == Z_OK);
  deflateEnd(&z);
  return out;
}

// Sends `head`, then what `more` gives (until it gives nothing), stopping at the first failed
// send: the server closing the connection ends it.
void send_stream(int fd, const std::string& head, const std::function<std::string_view()>& more) {
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (!send_all(fd, head)) return;
  for (std::string_view part = more(); !part.empty(); part = more()) {
    if (!send_all(fd, part)) return;
  }
  ::shutdown(fd, SHUT_WR);  // the end of a body without a length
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

// A body the library would read whole whatever its size (chunked, without a length, or
// compressed), and a header line of 1 MiB: each is refused on its headers, without the token,
// while the client is still sending, and the server's memory does not grow with what was sent.
TEST(LoopbackBounds, BodiesOfUnannouncedSizeAndHugeHeadersAreRefusedUnread) {
  DevhostProcess host;
  const std::string host_header = "Host: 127.0.0.1:" + std::to_string(host.port()) + "\r\n";
  const std::string auth = "Authorization: Bearer " + host.token() + "\r\n";
  constexpr size_t kSent = 64u << 20;  // per case; the 64 MiB of zeros compress to 64 KiB
  const std::string gzip = compressed_zeros(kSent, true), deflated = compressed_zeros(kSent, false);
  ASSERT_LT(gzip.size(), 1u << 20);
  ASSERT_LT(deflated.size(), 1u << 20);
  const std::string mebibyte(1 << 20, 'a');
  const std::string chunk = "100000\r\n" + mebibyte + "\r\n";

  struct Case {
    const char* name;
    std::string head;
    std::string_view piece;  // sent over and over, `repeat` times
    size_t repeat;
    const char* status;
  };
  const Case cases[] = {
      {"chunked", "POST / HTTP/1.1\r\n" + host_header + "Transfer-Encoding: chunked\r\n\r\n", chunk, 64, "HTTP/1.1 501"},
      {"chunked with the token", "POST /api/invoke/get_app_state HTTP/1.1\r\n" + host_header + auth +
           "Transfer-Encoding: chunked\r\n\r\n", chunk, 64, "HTTP/1.1 501"},
      {"no length", "POST / HTTP/1.1\r\n" + host_header + "\r\n", mebibyte, 64, "HTTP/1.1 401"},
      {"no length with the token", "POST /api/invoke/get_app_state HTTP/1.1\r\n" + host_header + auth + "\r\n",
       mebibyte, 64, "HTTP/1.1 411"},
      {"gzip", "POST / HTTP/1.1\r\n" + host_header + "Content-Encoding: gzip\r\nContent-Length: " +
           std::to_string(gzip.size()) + "\r\n\r\n", gzip, 1, "HTTP/1.1 415"},
      {"deflate", "POST / HTTP/1.1\r\n" + host_header + "Content-Encoding: deflate\r\nContent-Length: " +
           std::to_string(deflated.size()) + "\r\n\r\n", deflated, 1, "HTTP/1.1 415"},
      {"1 MiB header line", "GET / HTTP/1.1\r\n" + host_header + "X-Pad: ", mebibyte, 1, "HTTP/1.1 431"},
  };
  const long before = peak_rss_kib(host.pid());
  ASSERT_GT(before, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = connect_to(host.port());
    ASSERT_GE(fd, 0);
    size_t sent = 0;
    std::thread sender([&] { send_stream(fd, c.head, [&]() -> std::string_view { return sent++ < c.repeat ? c.piece : ""; }); });
    const Received got = read_until_closed(fd, 5s);
    sender.join();
    ::close(fd);
    EXPECT_TRUE(got.text.starts_with(c.status)) << got.text.substr(0, 200);
    EXPECT_TRUE(got.closed) << "the connection ends with the refusal";
  }
  const long growth_kib = peak_rss_kib(host.pid()) - before;
  RecordProperty("peak_rss_growth_kib", std::to_string(growth_kib));
  EXPECT_LT(growth_kib, 4 * 1024) << "the devhost's peak memory grew by " << growth_kib << " KiB";
  // The server still answers.
  EXPECT_EQ(host.invoke("get_app_state").status, 200);
}

// Thousands of connections that say nothing, or only begin their request line, take no thread
// and cannot hold the page's call back: the server holds a bounded number of them, each for a
// second at most, and the page's call is answered within a second throughout.
TEST(LoopbackBounds, HeldConnectionsLeaveThePageAnswered) {
  constexpr size_t kHeld = 3000;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < kHeld + 256) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, kHeld + 256);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < kHeld + 256) GTEST_SKIP() << "the descriptor limit (" << files.rlim_cur << ") is too low";

  DevhostProcess host;
  std::vector<int> held;
  for (size_t i = 0; i < kHeld; ++i) {
    const int fd = connect_to(host.port());
    ASSERT_GE(fd, 0) << "connection " << i;
    if (i % 2 == 1) (void)send_all(fd, "GET /");
    held.push_back(fd);
  }
  auto cli = host.client();
  cli.set_connection_timeout(1s);
  cli.set_read_timeout(1s);
  cli.set_write_timeout(1s);
  std::chrono::milliseconds slowest{0};
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const auto start = std::chrono::steady_clock::now();
    const auto answer = cli.Post("/api/invoke/get_app_state", {{"Authorization", "Bearer " + host.token()}}, "{}",
                                 "application/json");
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
    std::this_thread::sleep_for(400ms);
  }
  RecordProperty("slowest_answer_ms", std::to_string(slowest.count()));
  // Every held connection has been let go by now (a second to begin, or the room was full).
  size_t closed = 0;
  for (const int fd : held) closed += read_until_closed(fd, 100ms).closed ? 1 : 0;
  for (const int fd : held) ::close(fd);
  EXPECT_EQ(closed, held.size());
}

// With every thread taken (here by requests whose announced bodies never come), one more
// connection is answered "busy" and closed at once instead of waiting in a queue for a thread.
TEST(LoopbackBounds, ConnectionsPastTheThreadLimitAreTurnedAwayAtOnce) {
  DevhostProcess host;
  const std::string host_header = "Host: 127.0.0.1:" + std::to_string(host.port()) + "\r\n";
  std::vector<int> stalled;
  for (int i = 0; i < 300; ++i) {  // more than the server's 256 threads
    const int fd = connect_to(host.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, "POST /api/invoke/get_app_state HTTP/1.1\r\n" + host_header + "Authorization: Bearer " +
                                 host.token() + "\r\nContent-Length: 100\r\n\r\n"));
    stalled.push_back(fd);
  }
  std::this_thread::sleep_for(300ms);  // every stalled request has found a thread, or been turned away
  const int fd = connect_to(host.port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, "GET / HTTP/1.1\r\n" + host_header + "\r\n"));
  const Received got = read_until_closed(fd, 2s);
  ::close(fd);
  for (const int s : stalled) ::close(s);
  EXPECT_TRUE(got.text.starts_with("HTTP/1.1 503")) << got.text.substr(0, 200);
  EXPECT_TRUE(got.closed);
}
