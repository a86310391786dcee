/*
 * Wraps Winsock polling, accepting and sending so that callers handle plain integers and result
 * codes: a wait reports which socket has something to act on, and the accept or send that follows
 * turns Winsock's failure into an enum value or -1.
 */
#include "tw/platform/socket_io.hpp"

#include <winsock2.h>

#include <climits>
#include <vector>

namespace tw::platform {

SocketReady wait_socket(std::intptr_t socket, bool for_writing, std::chrono::milliseconds timeout) {
  WSAPOLLFD fd{};
  fd.fd = static_cast<SOCKET>(socket);
  fd.events = for_writing ? POLLWRNORM : POLLRDNORM;
  // Clamped because WSAPoll takes a negative timeout as an endless wait: -5 ms becomes 0, and two
  // hours become 3,600,000 ms, so TimedOut can come before the requested time is up.
  const auto ms = timeout.count() < 0 ? 0 : timeout.count() > 3'600'000 ? 3'600'000 : static_cast<INT>(timeout.count());
  const int rc = ::WSAPoll(&fd, 1, ms);
  if (rc == 0) return SocketReady::TimedOut;
  if (rc < 0 || (fd.revents & POLLNVAL)) return SocketReady::Failed;
  // An error or hang-up also counts as Ready; the caller's next socket call then reports it.
  return SocketReady::Ready;
}

int wait_readable(std::span<const std::intptr_t> sockets, std::span<std::uint8_t> readable,
                  std::chrono::milliseconds timeout) {
  std::vector<WSAPOLLFD> fds(sockets.size());
  for (size_t i = 0; i < sockets.size(); ++i) {
    fds[i].fd = static_cast<SOCKET>(sockets[i]);
    fds[i].events = POLLRDNORM;
  }
  const auto ms = timeout.count() < 0 ? 0 : timeout.count() > 3'600'000 ? 3'600'000 : static_cast<INT>(timeout.count());
  const int rc = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), ms);
  if (rc == SOCKET_ERROR) return -1;
  // `readable` needs at least as many elements as `sockets`; a timeout clears those flags, while
  // the failure return above leaves them untouched.
  for (size_t i = 0; i < fds.size(); ++i) readable[i] = fds[i].revents != 0 ? 1 : 0;
  return rc;
}

Accepted accept_connection(std::intptr_t socket, std::chrono::milliseconds io_timeout) {
  const SOCKET s = ::accept(static_cast<SOCKET>(socket), nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    switch (::WSAGetLastError()) {
      case WSAEMFILE:
      case WSAENOBUFS: return {AcceptResult::OutOfDescriptors};
      case WSAEINTR:
      case WSAEWOULDBLOCK:
      case WSAECONNRESET:
      case WSAECONNABORTED: return {AcceptResult::Retry};
      default: return {AcceptResult::Failed};
    }
  }
  // Winsock takes these timeouts as a DWORD of milliseconds, where 0 means no limit.
  const DWORD ms = static_cast<DWORD>(io_timeout.count());
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  return {AcceptResult::Accepted, static_cast<std::intptr_t>(s)};
}

std::ptrdiff_t send_on_socket(std::intptr_t socket, const char* data, std::size_t size) {
  // send takes an int length, so one call offers at most INT_MAX bytes; the result may be below
  // `size`.
  const int n = ::send(static_cast<SOCKET>(socket), data, static_cast<int>(size > INT_MAX ? INT_MAX : size), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

}  // namespace tw::platform
