// Which Host headers a loopback server answers: only its own address, by number or as
// "localhost", with its port. A page from elsewhere whose name an attacker re-points at
// 127.0.0.1 (DNS rebinding) sends its own name and is refused.
#pragma once

#include <string_view>

namespace tw::loopback {

bool host_allowed(std::string_view host, int port);

}  // namespace tw::loopback
