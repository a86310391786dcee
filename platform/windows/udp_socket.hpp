// A connected IPv4 UDP socket over Winsock.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "tw/platform/platform.hpp"

namespace tw::platform::win {

std::expected<std::unique_ptr<UdpSocket>, std::string> open_udp_socket();

}  // namespace tw::platform::win
