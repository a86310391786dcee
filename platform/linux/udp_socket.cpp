// A connected UDP socket over the POSIX socket calls. Close-on-exec, so programs started by
// other threads (the ping tool) never inherit it.
#include "udp_socket.hpp"
#include "sys_error.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw::platform::posix {
namespace {

class PosixUdpSocket final : public UdpSocket {
 public:
  explicit PosixUdpSocket(int fd) : fd_(fd) {}
  ~PosixUdpSocket() override { ::close(fd_); }
  PosixUdpSocket(const PosixUdpSocket&) = delete;
  PosixUdpSocket& operator=(const PosixUdpSocket&) = delete;

  std::expected<void, std::string> connect(const std::string& host, uint16_t port) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
      return std::unexpected(rc == EAI_SYSTEM ? system_text(errno) : std::string(::gai_strerror(rc)));
    }
    std::optional<std::string> last_error;
    bool connected = false;
    for (const addrinfo* ai = list; ai && !connected; ai = ai->ai_next) {
      if (ai->ai_family != AF_INET) continue;  // the socket is IPv4
      if (::connect(fd_, ai->ai_addr, ai->ai_addrlen) == 0) {
        connected = true;
      } else {
        last_error = system_text(errno);
      }
    }
    ::freeaddrinfo(list);
    if (connected) return {};
    return std::unexpected(last_error.value_or("could not resolve to any address"));
  }

  std::expected<void, std::string> send(std::span<const uint8_t> datagram) override {
    for (;;) {
      if (::send(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL) >= 0) return {};
      if (errno != EINTR) return std::unexpected(system_text(errno));
    }
  }

  std::expected<std::optional<size_t>, std::string> receive(std::span<uint8_t> buffer,
                                                             std::chrono::milliseconds timeout) override {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(system_text(errno));
      }
      if (ready == 0) return std::nullopt;
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::unexpected(system_text(errno));
    }
  }

 private:
  int fd_;
};

}  // namespace

std::expected<std::unique_ptr<UdpSocket>, std::string> open_udp_socket() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(system_text(errno));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(system_text(err));
  }
  return std::make_unique<PosixUdpSocket>(fd);
}

}  // namespace tw::platform::posix
