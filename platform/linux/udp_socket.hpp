// UDP sockets on POSIX (see tw::platform::UdpSocket).
#pragma once

#include <memory>

#include "tw/platform/platform.hpp"

namespace tw::platform::posix {

std::expected<std::unique_ptr<UdpSocket>, std::string> open_udp_socket();

}  // namespace tw::platform::posix
