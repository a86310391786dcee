// The single-instance guard on Linux: a lock file decides who is first (flock is released by
// the kernel when its holder dies, so a crash never leaves a stale claim), and a Unix socket
// beside it carries a later start's arguments to the running instance.
//
// The message is tw/core/hand_over.hpp's; the running instance answers kHandOverAck once its
// handler has the arguments, then closes. Either side talks only to a peer of its own user.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "sys_error.hpp"
#include "tw/core/hand_over.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using core::kHandOverAck;
// How long the running instance gives one peer to deliver its message; a silent peer costs no
// more than this. A later start waits longer for its answer, as it may queue behind such a peer.
constexpr auto kReadTimeout = 2s;
constexpr auto kAnswerTimeout = 10s;
// How long a later start waits for a first instance that holds the lock but is not listening
// yet (it is still starting).
constexpr auto kStartupWait = 5s;

std::string system_error(const std::string& step) { return step + " (" + posix::errno_text() + ")"; }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Paths {
  fs::path socket;
  fs::path lock;
};

Paths runtime_paths() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir == '/') {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {fs::path(dir) / "twlauncher.sock", fs::path(dir) / "twlauncher.lock"};
  }
  const std::string base = "/tmp/twlauncher-" + std::to_string(::geteuid());
  return {base + ".sock", base + ".lock"};
}

std::expected<sockaddr_un, std::string> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof addr.sun_path) return std::unexpected("Socket path too long: " + text);
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

bool peer_is_own_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool write_all(int fd, const std::string& data, Clock::time_point deadline) {
  size_t done = 0;
  while (done < data.size()) {
    if (!wait_ready(fd, POLLOUT, deadline)) return false;
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool read_exact(int fd, void* out, size_t size, Clock::time_point deadline) {
  auto* p = static_cast<char*>(out);
  size_t done = 0;
  while (done < size) {
    if (!wait_ready(fd, POLLIN, deadline)) return false;
    const ssize_t n = ::recv(fd, p + done, size - done, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads one hand-over; nothing when it is malformed, too large or too slow.
std::optional<std::vector<std::string>> read_message(int fd) {
  const auto deadline = Clock::now() + kReadTimeout;
  return core::read_hand_over([&](void* into, size_t size) { return read_exact(fd, into, size, deadline); });
}

class UnixInstanceGuard final : public InstanceGuard {
 public:
  UnixInstanceGuard(Fd lock, Fd listener, Fd wake_read, Fd wake_write, fs::path socket_path, dev_t dev, ino_t ino,
                    SecondStartHandler handler)
      : lock_(std::move(lock)),
        listener_(std::move(listener)),
        wake_read_(std::move(wake_read)),
        wake_write_(std::move(wake_write)),
        socket_path_(std::move(socket_path)),
        dev_(dev),
        ino_(ino),
        handler_(std::move(handler)) {
    thread_ = std::thread([this] { serve(); });
  }

  ~UnixInstanceGuard() override {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(wake_write_.get(), &byte, 1);
    thread_.join();
    // Remove the socket only if it is still ours (never one a later instance made).
    struct stat st {};
    if (::lstat(socket_path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
      ::unlink(socket_path_.c_str());
    }
    // The lock goes with its descriptor; the lock file stays (removing it would race with a
    // start that has just opened it).
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) continue;
      Fd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer || !peer_is_own_user(peer.get())) continue;
      auto args = read_message(peer.get());
      if (!args) continue;
      try {
        handler_(std::move(*args));
      } catch (...) {
        // The handler only queues work; whatever went wrong there must not end the guard.
      }
      const std::string ack(1, static_cast<char>(kHandOverAck));
      write_all(peer.get(), ack, Clock::now() + kReadTimeout);
    }
  }

  Fd lock_, listener_, wake_read_, wake_write_;
  fs::path socket_path_;
  dev_t dev_;
  ino_t ino_;
  SecondStartHandler handler_;
  std::thread thread_;
};

std::expected<std::unique_ptr<InstanceGuard>, std::string> listen_first(Fd lock, const Paths& paths,
                                                                       SecondStartHandler handler) {
  const auto addr = socket_address(paths.socket);
  if (!addr) return std::unexpected(addr.error());
  // We hold the lock, so any socket there is a leftover of an instance that died.
  if (::unlink(paths.socket.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(system_error("Cannot remove the old socket " + paths.socket.string()));
  }
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return std::unexpected(system_error("Cannot create a socket"));
  // The socket file takes the socket's mode at bind time, so it is never reachable by others.
  ::fchmod(listener.get(), 0600);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    return std::unexpected(system_error("Cannot bind " + paths.socket.string()));
  }
  ::chmod(paths.socket.c_str(), 0600);
  if (::listen(listener.get(), 8) != 0) return std::unexpected(system_error("Cannot listen on " + paths.socket.string()));
  struct stat st {};
  if (::lstat(paths.socket.c_str(), &st) != 0) return std::unexpected(system_error("Cannot inspect the socket"));
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return std::unexpected(system_error("Cannot create a pipe"));
  try {
    return std::make_unique<UnixInstanceGuard>(std::move(lock), std::move(listener), Fd(wake[0]), Fd(wake[1]),
                                               paths.socket, st.st_dev, st.st_ino, std::move(handler));
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Cannot start the instance listener (") + e.what() + ")");
  }
}

enum class HandOver { Done, NotListening, Failed };

// Tries once to give `message` to the running instance.
HandOver hand_over(const Paths& paths, const std::string& message, std::string& error) {
  const auto addr = socket_address(paths.socket);
  if (!addr) {
    error = addr.error();
    return HandOver::Failed;
  }
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    error = system_error("Cannot create a socket");
    return HandOver::Failed;
  }
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    if (errno == ENOENT || errno == ECONNREFUSED) return HandOver::NotListening;
    error = system_error("Cannot connect to the running instance at " + paths.socket.string());
    return HandOver::Failed;
  }
  if (!peer_is_own_user(fd.get())) {
    error = "The socket " + paths.socket.string() + " belongs to another user";
    return HandOver::Failed;
  }
  const auto deadline = Clock::now() + kAnswerTimeout;
  unsigned char ack = 0;
  if (!write_all(fd.get(), message, deadline) || !read_exact(fd.get(), &ack, 1, deadline) || ack != kHandOverAck) {
    error = "The running instance did not take the arguments";
    return HandOver::Failed;
  }
  return HandOver::Done;
}

}  // namespace

std::expected<InstanceClaim, std::string> claim_single_instance(std::span<const std::string> args,
                                                                SecondStartHandler on_second_start) {
  const auto message = core::encode_hand_over(args);
  if (!message) return std::unexpected(message.error());
  const Paths paths = runtime_paths();

  Fd lock(::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return std::unexpected(system_error("Cannot open the lock file " + paths.lock.string()));
  struct stat st {};
  if (::fstat(lock.get(), &st) != 0) return std::unexpected(system_error("Cannot inspect the lock file"));
  if (st.st_uid != ::geteuid()) return std::unexpected("The lock file " + paths.lock.string() + " belongs to another user");

  const auto deadline = Clock::now() + kStartupWait;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto guard = listen_first(std::move(lock), paths, std::move(on_second_start));
      if (!guard) return std::unexpected(guard.error());
      return InstanceClaim{std::move(*guard), false};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(system_error("Cannot lock " + paths.lock.string()));

    std::string error;
    switch (hand_over(paths, *message, error)) {
      case HandOver::Done: return InstanceClaim{nullptr, true};
      case HandOver::Failed: return std::unexpected(error);
      case HandOver::NotListening: break;  // starting up, or just died: look again
    }
    if (Clock::now() >= deadline) {
      return std::unexpected("The running instance does not answer at " + paths.socket.string());
    }
    std::this_thread::sleep_for(50ms);
  }
}

}  // namespace tw::platform
