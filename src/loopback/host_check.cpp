#include "loopback/host_check.hpp"

#include <string>

namespace tw::loopback {

bool host_allowed(std::string_view host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  if (!host.ends_with(suffix)) return false;
  std::string name(host.substr(0, host.size() - suffix.size()));
  for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return name == "127.0.0.1" || name == "localhost";
}

}  // namespace tw::loopback
