#include "loopback/bounded_server.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "tw/platform/socket_io.hpp"

namespace tw::loopback {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What is read and dropped after a refusal before the connection is closed.
constexpr size_t kDrainBytes = 16 * 1024;
constexpr milliseconds kDrainTime{100};

// A pool that starts another thread whenever a job finds none idle, up to `max`. Threads stay
// until shutdown (an idle one costs only its reserved stack).
class ElasticPool final : public httplib::TaskQueue {
 public:
  explicit ElasticPool(size_t max) : max_(std::max<size_t>(1, max)) {}
  ~ElasticPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(fn));
    if (idle_ < jobs_.size() && threads_.size() < max_) threads_.emplace_back([this] { work(); });
    cond_.notify_one();
  }

  void shutdown() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mu_);
      if (stopping_ && threads_.empty()) return;
      stopping_ = true;
      cond_.notify_all();
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

 private:
  void work() {
    std::unique_lock lock(mu_);
    for (;;) {
      ++idle_;
      cond_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) break;  // stopping, and nothing left to do
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const size_t max_;
  std::mutex mu_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

// One connection's bytes, read through a small buffer, with the arrival deadline of the
// request in progress.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(socket_t sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {}

  // Waits up to `idle` for the next request's first byte. False: none came, or the peer left.
  bool next_request(milliseconds idle) {
    if (begin_ == end_) {
      if (platform::wait_socket(handle(), false, idle) != platform::SocketReady::Ready) return false;
      if (!fill()) return false;
    }
    deadline_ = Clock::now() + limits_.request_arrival;
    answer_started_ = false;
    closing_ = false;
    return true;
  }

  // Whether the answer to the last request said "Connection: close".
  bool closing() const { return closing_; }
  // Whether a read gave up because the request's time (or the gap between reads) ran out.
  bool expired() const { return expired_; }

  // Reads and drops up to `bytes` for at most `time`, until the peer stops sending.
  void discard(size_t bytes, milliseconds time) {
    const auto until = Clock::now() + time;
    for (size_t dropped = end_ - begin_; dropped < bytes;) {
      const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
      if (left <= milliseconds(0) || platform::wait_socket(handle(), false, left) != platform::SocketReady::Ready) break;
      if (!fill()) break;
      dropped += end_ - begin_;
    }
    begin_ = end_ = 0;
  }

  bool is_readable() const override { return begin_ != end_ || wait(false) == platform::SocketReady::Ready; }
  bool is_writable() const override {
    return platform::wait_socket(handle(), true, limits_.write_gap) == platform::SocketReady::Ready;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_) {
      if (wait(false) != platform::SocketReady::Ready || !fill()) return -1;
    }
    const size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    // The status line and the headers come in one piece (after an interim "100 Continue").
    if (!answer_started_ && !std::string_view(ptr, size).starts_with("HTTP/1.1 100 ")) {
      answer_started_ = true;
      closing_ = std::string_view(ptr, size).find("\r\nConnection: close\r\n") != std::string_view::npos;
    }
    if (!is_writable()) return -1;
    return platform::send_on_socket(handle(), ptr, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  std::intptr_t handle() const { return static_cast<std::intptr_t>(sock_); }

  // Waits within both the gap between reads and what is left of the request's time.
  platform::SocketReady wait(bool for_writing) const {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
    const auto ready = left <= milliseconds(0) ? platform::SocketReady::TimedOut
                                               : platform::wait_socket(handle(), for_writing, std::min(left, limits_.read_gap));
    if (ready == platform::SocketReady::TimedOut) expired_ = true;
    return ready;
  }

  bool fill() {
    const ssize_t n = httplib::detail::read_socket(sock_, buffer_, sizeof buffer_, 0);
    if (n <= 0) return false;
    begin_ = 0;
    end_ = static_cast<size_t>(n);
    return true;
  }

  void address_of(bool remote, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto* sa = reinterpret_cast<sockaddr*>(&addr);
    const int rc = remote ? ::getpeername(sock_, sa, &len) : ::getsockname(sock_, sa, &len);
    if (rc != 0) return;
    char host[NI_MAXHOST] = {}, serv[NI_MAXSERV] = {};
    if (::getnameinfo(sa, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return;
    ip = host;
    port = std::atoi(serv);
  }

  const socket_t sock_;
  const ConnectionLimits& limits_;
  Clock::time_point deadline_ = Clock::now();
  char buffer_[4096];
  size_t begin_ = 0, end_ = 0;
  bool answer_started_ = false, closing_ = false;
  mutable bool expired_ = false;
};

}  // namespace

BoundedHttpServer::BoundedHttpServer(ConnectionLimits limits) : limits_(limits) {
  new_task_queue = [max = limits_.max_connections] { return new ElasticPool(max); };
}

void BoundedHttpServer::widen_backlog() {
  const socket_t sock = svr_sock_;
  if (sock != INVALID_SOCKET) ::listen(sock, 128);  // a listening socket takes the new length
}

bool BoundedHttpServer::process_and_close_socket(socket_t sock) {
  ++active_;
  ConnectionStream stream(sock, limits_);
  bool ok = true;
  const milliseconds idle(keep_alive_timeout_sec_ * 1000);
  for (size_t left = keep_alive_max_count_; left > 0 && stream.next_request(idle); --left) {
    bool closed = false;
    ok = process_request(stream, left == 1, closed, nullptr);
    // A request too slow to arrive ends its connection: what follows it is not read as another.
    if (!ok || closed || stream.closing() || stream.expired()) break;
  }
  if (stream.closing()) {
    // Closing with unread data would reset the connection, and the peer could lose the answer
    // before reading it: half-close, then let a little of what it still sends go unread.
    ::shutdown(sock, 1);
    stream.discard(kDrainBytes, kDrainTime);
  }
  httplib::detail::close_socket(sock);
  --active_;
  return ok;
}

}  // namespace tw::loopback
