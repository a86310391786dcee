#include "tw/platform/socket_io.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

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

std::ptrdiff_t send_on_socket(std::intptr_t socket, const char* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace tw::platform
