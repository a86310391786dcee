// Each socket holds its own Winsock start-up (WSAStartup counts them), so no process-wide set-up
// is needed. Winsock sockets are not inherited by programs started with a handle list.
#include "udp_socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <optional>

#include "win_util.hpp"

namespace tw::platform::win {
namespace {

std::string socket_error() { return system_text(static_cast<DWORD>(::WSAGetLastError())); }

class WinsockUdpSocket final : public UdpSocket {
 public:
  explicit WinsockUdpSocket(SOCKET s) : s_(s) {}
  ~WinsockUdpSocket() override {
    ::closesocket(s_);
    ::WSACleanup();
  }
  WinsockUdpSocket(const WinsockUdpSocket&) = delete;
  WinsockUdpSocket& operator=(const WinsockUdpSocket&) = delete;

  std::expected<void, std::string> connect(const std::string& host, uint16_t port) override {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    ADDRINFOW* list = nullptr;
    const std::wstring name = widen(host);
    const std::wstring service = std::to_wstring(port);
    if (const int rc = ::GetAddrInfoW(name.c_str(), service.c_str(), &hints, &list); rc != 0) {
      return std::unexpected(system_text(static_cast<DWORD>(rc)));
    }
    std::optional<std::string> last_error;
    bool connected = false;
    for (const ADDRINFOW* ai = list; ai && !connected; ai = ai->ai_next) {
      if (ai->ai_family != AF_INET) continue;  // the socket is IPv4
      if (::connect(s_, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) == 0) {
        connected = true;
      } else {
        last_error = socket_error();
      }
    }
    ::FreeAddrInfoW(list);
    if (connected) return {};
    return std::unexpected(last_error.value_or("could not resolve to any address"));
  }

  std::expected<void, std::string> send(std::span<const uint8_t> datagram) override {
    if (::send(s_, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()), 0) ==
        SOCKET_ERROR) {
      return std::unexpected(socket_error());
    }
    return {};
  }

  std::expected<std::optional<size_t>, std::string> receive(std::span<uint8_t> buffer,
                                                             std::chrono::milliseconds timeout) override {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
      WSAPOLLFD p{s_, POLLRDNORM, 0};
      const int ready = ::WSAPoll(&p, 1, static_cast<INT>(std::max<int64_t>(0, left.count())));
      if (ready == SOCKET_ERROR) return std::unexpected(socket_error());
      if (ready == 0) return std::nullopt;
      const int n = ::recv(s_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
      if (n >= 0) return static_cast<size_t>(n);
      const int err = ::WSAGetLastError();
      // A longer datagram fills the buffer and is cut, as the interface promises.
      if (err == WSAEMSGSIZE) return buffer.size();
      if (err == WSAEWOULDBLOCK || err == WSAEINTR) continue;
      // WSAECONNRESET here is the peer's host reporting the port closed.
      return std::unexpected(system_text(static_cast<DWORD>(err)));
    }
  }

 private:
  SOCKET s_;
};

}  // namespace

std::expected<std::unique_ptr<UdpSocket>, std::string> open_udp_socket() {
  WSADATA data{};
  if (const int rc = ::WSAStartup(MAKEWORD(2, 2), &data); rc != 0) {
    return std::unexpected(system_text(static_cast<DWORD>(rc)));
  }
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    const std::string text = socket_error();
    ::WSACleanup();
    return std::unexpected(text);
  }
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  if (::bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) == SOCKET_ERROR) {
    const std::string text = socket_error();
    ::closesocket(s);
    ::WSACleanup();
    return std::unexpected(text);
  }
  return std::make_unique<WinsockUdpSocket>(s);
}

}  // namespace tw::platform::win
