/*
 * Waits for a Winsock socket to become readable or writable and sends bytes on it, reporting
 * failure through the return value.
 */
#include "tw/platform/socket_io.hpp"

#include <winsock2.h>

#include <climits>

namespace tw::platform {

SocketReady wait_socket(std::intptr_t socket, bool for_writing, std::chrono::milliseconds timeout) {
  WSAPOLLFD fd{};
  fd.fd = static_cast<SOCKET>(socket);
  fd.events = for_writing ? POLLWRNORM : POLLRDNORM;
  // WSAPoll would wait forever on a negative timeout, so that becomes 0, an immediate check; the
  // one-hour cap keeps the cast within INT.
  const auto ms = timeout.count() < 0 ? 0 : timeout.count() > 3'600'000 ? 3'600'000 : static_cast<INT>(timeout.count());
  const int rc = ::WSAPoll(&fd, 1, ms);
  if (rc == 0) return SocketReady::TimedOut;
  if (rc < 0 || (fd.revents & POLLNVAL)) return SocketReady::Failed;
  return SocketReady::Ready;
}

std::ptrdiff_t send_on_socket(std::intptr_t socket, const char* data, std::size_t size) {
  // May send less than size, so callers must go by the returned count.
  const int n = ::send(static_cast<SOCKET>(socket), data, static_cast<int>(size > INT_MAX ? INT_MAX : size), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

}  // namespace tw::platform
