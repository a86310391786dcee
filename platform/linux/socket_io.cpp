#include "tw/platform/socket_io.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <vector>

namespace tw::platform {

SocketReady wait_socket(std::intptr_t socket, bool for_writing, std::chrono::milliseconds timeout) {
  pollfd fd{static_cast<int>(socket), static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  const auto ms = timeout.count() < 0 ? 0 : timeout.count() > 3'600'000 ? 3'600'000 : static_cast<int>(timeout.count());
  int rc;
  do {
    rc = ::poll(&fd, 1, ms);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return SocketReady::TimedOut;
  if (rc < 0 || (fd.revents & POLLNVAL)) return SocketReady::Failed;
  return SocketReady::Ready;  // POLLHUP and POLLERR too: the next read or write says what
}

int wait_readable(std::span<const std::intptr_t> sockets, std::span<std::uint8_t> readable,
                  std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds(sockets.size());
  for (size_t i = 0; i < sockets.size(); ++i) fds[i] = {static_cast<int>(sockets[i]), POLLIN, 0};
  const auto ms = timeout.count() < 0 ? 0 : timeout.count() > 3'600'000 ? 3'600'000 : static_cast<int>(timeout.count());
  int rc;
  do {
    rc = ::poll(fds.data(), fds.size(), ms);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  for (size_t i = 0; i < fds.size(); ++i) readable[i] = fds[i].revents != 0 ? 1 : 0;
  return rc;
}

Accepted accept_connection(std::intptr_t socket, std::chrono::milliseconds io_timeout) {
  const int fd = ::accept4(static_cast<int>(socket), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM: return {AcceptResult::OutOfDescriptors};
      case EINTR:
      case EAGAIN:
      case ECONNABORTED:
      case EPROTO:
      case EPERM: return {AcceptResult::Retry};
      default: return {AcceptResult::Failed};
    }
  }
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(io_timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((io_timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return {AcceptResult::Accepted, fd};
}

std::ptrdiff_t send_on_socket(std::intptr_t socket, const char* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace tw::platform
