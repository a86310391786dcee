#include "loopback/bounded_server.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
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
// How often the accept loop looks at its clock with nothing else to wake it (and so how long a
// stop may take where closing the listening socket does not wake it).
constexpr milliseconds kAcceptTick{200};
// Connections accepted in one go before the waiting ones are looked at again.
constexpr int kAcceptBurst = 64;
// How often a kept-alive connection waiting for its next request checks whether its thread
// is wanted elsewhere.
constexpr milliseconds kIdleSlice{50};

std::intptr_t handle(socket_t sock) { return static_cast<std::intptr_t>(sock); }

// Where a request's head (its line and headers) ends in `bytes`: just past the empty line that
// ends the headers, as the library reads them (lines end with CRLF; the first line that is only
// CRLF after the request line ends the head). Nothing while the head is incomplete.
std::optional<size_t> head_end(std::string_view bytes) {
  const size_t line_end = bytes.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  const size_t blank = bytes.find("\n\r\n", line_end);
  if (blank == std::string_view::npos) return std::nullopt;
  return blank + 3;
}

bool has_request_line(std::string_view bytes) { return bytes.find('\n') != std::string_view::npos; }

// A refusal made before the library saw the request, in the shape of the server's other JSON
// answers, ending the connection.
std::string refusal(int status, std::string_view reason, std::string_view error) {
  const std::string body = "{\"ok\":false,\"error\":\"" + std::string(error) + "\"}";
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nConnection: close\r\nCache-Control: no-store\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}
const std::string kTooLarge = refusal(431, "Request Header Fields Too Large", "Request header too large");
const std::string kTooSlow = refusal(408, "Request Timeout", "Request too slow to arrive");
const std::string kBusy = refusal(503, "Service Unavailable", "Too many connections");

// Sends `text` as far as the socket takes it without waiting, then closes the connection.
void refuse_and_close(socket_t sock, const std::string& text) {
  if (platform::wait_socket(handle(sock), true, milliseconds(0)) == platform::SocketReady::Ready) {
    (void)platform::send_on_socket(handle(sock), text.data(), text.size());
  }
  ::shutdown(sock, 1);
  httplib::detail::close_socket(sock);
}

}  // namespace

// A pool that starts another thread whenever a job finds none idle, up to `max`, and refuses a
// job beyond that. Threads stay until shutdown (an idle one costs only its reserved stack).
class BoundedHttpServer::Pool {
 public:
  explicit Pool(size_t max) : max_(std::max<size_t>(1, max)) {}
  ~Pool() { shutdown(); }

  // False: every thread is busy and no more may start; the job is not taken.
  bool try_run(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    if (stopping_) return false;
    if (idle_ <= jobs_.size()) {
      if (threads_.size() >= max_) return false;
      threads_.emplace_back([this] { work(); });
    }
    jobs_.push_back(std::move(fn));
    cond_.notify_one();
    return true;
  }

  // Whether the next job would be refused.
  bool full() {
    std::lock_guard lock(mu_);
    return idle_ <= jobs_.size() && threads_.size() >= max_;
  }

  void shutdown() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mu_);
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

// A connection in the waiting room, with what has come of its first request so far.
struct BoundedHttpServer::Waiting {
  socket_t sock;
  std::string head;
  Clock::time_point line_due, head_due;

  Clock::time_point due() const { return has_request_line(head) ? head_due : line_due; }
};

namespace {

// One connection's bytes, read through a buffer that holds a whole request head, with the
// deadlines of the request in progress.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(socket_t sock, const ConnectionLimits& limits, std::string head, Clock::time_point due)
      : sock_(sock), limits_(limits), buffer_(std::move(head)), deadline_(due) {
    end_ = buffer_.size();
    buffer_.resize(std::max(limits_.head_limit, end_));
  }

  enum class Next { Request, Gone, Refused };

  // Waits up to `idle` for the next request (giving up early once `wanted` says the thread is
  // wanted elsewhere), then reads its head whole into the buffer within the bounds.
  Next next_request(milliseconds idle, const std::function<bool()>& wanted) {
    compact();
    if (begin_ == end_) {
      const auto until = Clock::now() + idle;
      for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        if (left <= milliseconds(0) || wanted()) return Next::Gone;
        const auto ready = platform::wait_socket(handle(sock_), false, std::min(left, kIdleSlice));
        if (ready == platform::SocketReady::Failed) return Next::Gone;
        if (ready == platform::SocketReady::Ready) break;
      }
      if (!fill_more()) return Next::Gone;
    }
    const auto start = Clock::now();
    const auto line_due = start + limits_.request_line;
    deadline_ = start + limits_.request_arrival;
    answer_started_ = closing_ = expired_ = false;
    for (;;) {
      const std::string_view have(buffer_.data() + begin_, end_ - begin_);
      if (head_end(have)) return Next::Request;
      if (end_ - begin_ >= limits_.head_limit) return refuse(kTooLarge);
      const auto due = has_request_line(have) ? deadline_ : line_due;
      const auto left = std::chrono::duration_cast<milliseconds>(due - Clock::now());
      const auto ready = left <= milliseconds(0) ? platform::SocketReady::TimedOut
                                                 : platform::wait_socket(handle(sock_), false, left);
      if (ready == platform::SocketReady::TimedOut) return refuse(kTooSlow);
      if (ready == platform::SocketReady::Failed || !fill_more()) return Next::Gone;
    }
  }

  // Whether the connection must end after this answer: it said "Connection: close", or the
  // request was refused before the library saw it.
  bool closing() const { return closing_; }
  // Whether a read gave up because the request's time (or the gap between reads) ran out.
  bool expired() const { return expired_; }

  // Reads and drops up to `bytes` for at most `time`, until the peer stops sending.
  void discard(size_t bytes, milliseconds time) {
    const auto until = Clock::now() + time;
    for (size_t dropped = end_ - begin_; dropped < bytes;) {
      begin_ = end_ = 0;
      const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
      if (left <= milliseconds(0) || platform::wait_socket(handle(sock_), false, left) != platform::SocketReady::Ready) break;
      if (!fill_more()) break;
      dropped += end_;
    }
    begin_ = end_ = 0;
  }

  bool is_readable() const override { return begin_ != end_ || wait(false) == platform::SocketReady::Ready; }
  bool is_writable() const override {
    return platform::wait_socket(handle(sock_), true, limits_.write_gap) == platform::SocketReady::Ready;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_) {
      begin_ = end_ = 0;
      if (wait(false) != platform::SocketReady::Ready || !fill_more()) return -1;
    }
    const size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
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
    return platform::send_on_socket(handle(sock_), ptr, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  Next refuse(const std::string& text) {
    if (is_writable()) (void)platform::send_on_socket(handle(sock_), text.data(), text.size());
    closing_ = true;
    return Next::Refused;
  }

  // Waits within both the gap between reads and what is left of the request's time.
  platform::SocketReady wait(bool for_writing) const {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
    const auto ready = left <= milliseconds(0) ? platform::SocketReady::TimedOut
                                               : platform::wait_socket(handle(sock_), for_writing, std::min(left, limits_.read_gap));
    if (ready == platform::SocketReady::TimedOut) expired_ = true;
    return ready;
  }

  // Moves what is still unread to the front, making room behind it.
  void compact() {
    if (begin_ == 0) return;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }

  // Reads what the socket has into the room behind the unread bytes.
  bool fill_more() {
    if (end_ == buffer_.size()) return false;
    const ssize_t n = httplib::detail::read_socket(sock_, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (n <= 0) return false;
    end_ += static_cast<size_t>(n);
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
  std::string buffer_;
  size_t begin_ = 0, end_ = 0;
  Clock::time_point deadline_;
  bool answer_started_ = false, closing_ = false;
  mutable bool expired_ = false;
};

}  // namespace

BoundedHttpServer::BoundedHttpServer(ConnectionLimits limits) : limits_(limits) {}

void BoundedHttpServer::widen_backlog() {
  const socket_t sock = svr_sock_;
  if (sock != INVALID_SOCKET) ::listen(sock, 128);  // a listening socket takes the new length
}

void BoundedHttpServer::stop() {
  stopping_ = true;
  // Wakes the accept loop where the system does so for a listening socket; it closes it.
  const socket_t sock = svr_sock_;
  if (sock != INVALID_SOCKET) ::shutdown(sock, 2);
}

bool BoundedHttpServer::serve() {
  const socket_t listener = svr_sock_;
  if (listener == INVALID_SOCKET) return false;
  Pool pool(limits_.max_connections);
  std::deque<Waiting> waiting;  // longest waiting first
  std::vector<std::intptr_t> handles;
  std::vector<std::uint8_t> readable;
  bool ok = true;
  running_ = true;

  const auto hand_over = [&](Waiting& w) {
    auto job = [this, &pool, sock = w.sock, head = std::move(w.head), due = w.head_due]() mutable {
      serve_connection(pool, sock, std::move(head), due);
    };
    if (!pool.try_run(std::move(job))) refuse_and_close(w.sock, kBusy);
  };

  while (!stopping_) {
    handles.assign(1, handle(listener));
    auto now = Clock::now();
    auto wake = now + kAcceptTick;
    for (const Waiting& w : waiting) {
      handles.push_back(handle(w.sock));
      wake = std::min(wake, w.due());
    }
    readable.assign(handles.size(), 0);
    const auto timeout = std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(wake - now) + milliseconds(1));
    if (platform::wait_readable(handles, readable, timeout) < 0) {
      ok = stopping_;
      break;
    }
    if (stopping_) break;
    now = Clock::now();

    std::deque<Waiting> still;
    for (size_t i = 0; i < waiting.size(); ++i) {
      Waiting& w = waiting[i];
      if (readable[i + 1]) {
        char buf[4096];
        const size_t room = std::min(sizeof buf, limits_.head_limit - w.head.size());
        const ssize_t n = httplib::detail::read_socket(w.sock, buf, room, 0);
        if (n <= 0) {
          httplib::detail::close_socket(w.sock);
          continue;
        }
        w.head.append(buf, static_cast<size_t>(n));
        if (head_end(w.head)) {
          hand_over(w);
          continue;
        }
        if (w.head.size() >= limits_.head_limit) {
          refuse_and_close(w.sock, kTooLarge);
          continue;
        }
      }
      if (now >= w.due()) {
        refuse_and_close(w.sock, kTooSlow);
        continue;
      }
      still.push_back(std::move(w));
    }
    waiting.swap(still);

    for (int burst = 0; readable[0] && burst < kAcceptBurst && !stopping_; ++burst) {
      if (burst > 0 && platform::wait_socket(handle(listener), false, milliseconds(0)) != platform::SocketReady::Ready) break;
      const auto accepted = platform::accept_connection(handle(listener), limits_.write_gap);
      if (accepted.result == platform::AcceptResult::Accepted) {
        // The room is full: the one that has waited longest has had its chance.
        if (waiting.size() >= std::max<size_t>(1, limits_.max_waiting)) {
          httplib::detail::close_socket(waiting.front().sock);
          waiting.pop_front();
        }
        const auto at = Clock::now();
        waiting.push_back({static_cast<socket_t>(accepted.socket), {}, at + limits_.request_line, at + limits_.request_arrival});
      } else if (accepted.result == platform::AcceptResult::OutOfDescriptors) {
        // Make room by letting the longest waiting go, or give the threads a moment to end some.
        if (!waiting.empty()) {
          httplib::detail::close_socket(waiting.front().sock);
          waiting.pop_front();
        } else {
          std::this_thread::sleep_for(milliseconds(1));
        }
        break;
      } else if (accepted.result == platform::AcceptResult::Failed) {
        ok = stopping_;
        stopping_ = true;
        break;
      }
    }
  }

  for (const Waiting& w : waiting) httplib::detail::close_socket(w.sock);
  pool.shutdown();  // the connections being served end within their bounds
  const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
  if (sock != INVALID_SOCKET) httplib::detail::close_socket(sock);
  running_ = false;
  return ok;
}

void BoundedHttpServer::serve_connection(Pool& pool, socket_t sock, std::string head, Clock::time_point due) {
  ConnectionStream stream(sock, limits_, std::move(head), due);
  const milliseconds idle(keep_alive_timeout_sec_ * 1000);
  const std::function<bool()> wanted = [&pool] { return pool.full(); };
  for (size_t left = keep_alive_max_count_; left > 0; --left) {
    if (left != keep_alive_max_count_ && stream.next_request(idle, wanted) != ConnectionStream::Next::Request) break;
    bool closed = false;
    const bool ok = process_request(stream, left == 1, closed, nullptr);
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
}

}  // namespace tw::loopback
