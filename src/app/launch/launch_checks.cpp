#include "app/launch/launch_checks.hpp"

#include <charconv>
#include <vector>

namespace tw::app {
namespace {

constexpr char kBadAddress[] =
    "Refused to launch: the server address must be host:port (a host name or IP address, then a port "
    "from 1 to 65535)";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool is_ipv4(std::string_view s) {
  const auto parts = split(s, '.');
  if (parts.size() != 4) return false;
  for (const auto part : parts) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() || value > 255) return false;
  }
  return true;
}

// Letters, digits and inner hyphens in dot-separated labels of 1-63 characters; at most 253
// in all; a final dot allowed. A name made only of digits and dots must be an IPv4 address.
bool is_dns_name(std::string_view s) {
  if (s.ends_with('.')) s.remove_suffix(1);
  if (s.empty() || s.size() > 253) return false;
  bool all_numeric = true;
  for (const auto label : split(s, '.')) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
      if (!is_alnum(c) && c != '-') return false;
      if (!is_digit(c)) all_numeric = false;
    }
  }
  return !all_numeric || is_ipv4(s);
}

// Eight groups of 1-4 hex digits, or fewer with one "::"; the last two groups may be a dotted
// IPv4 address.
bool is_ipv6(std::string_view s) {
  const size_t gap = s.find("::");
  if (gap != std::string_view::npos && s.find("::", gap + 1) != std::string_view::npos) return false;
  const auto groups_in = [](std::string_view part, int& count, bool last) {
    if (part.empty()) return true;
    const auto groups = split(part, ':');
    for (size_t i = 0; i < groups.size(); ++i) {
      const auto g = groups[i];
      if (last && i + 1 == groups.size() && g.find('.') != std::string_view::npos) {
        if (!is_ipv4(g)) return false;
        count += 2;
        continue;
      }
      if (g.empty() || g.size() > 4) return false;
      for (const char c : g) {
        if (!is_hex(c)) return false;
      }
      ++count;
    }
    return true;
  };
  int count = 0;
  if (gap == std::string_view::npos) return groups_in(s, count, true) && count == 8;
  return groups_in(s.substr(0, gap), count, false) && groups_in(s.substr(gap + 2), count, true) && count < 8;
}

}  // namespace

std::expected<void, std::string> check_connect(std::string_view connect) {
  // White space, control characters and a leading "-" are all outside the grammar below; the
  // grammar alone decides.
  const size_t colon = connect.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected(std::string(kBadAddress) + ".");
  std::string_view host = connect.substr(0, colon);
  const std::string_view port = connect.substr(colon + 1);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || port.size() > 5 || ec != std::errc() || end != port.data() + port.size() || value < 1 ||
      value > 65535) {
    return std::unexpected(std::string(kBadAddress) + ".");
  }
  const bool ok = host.starts_with('[') ? host.ends_with(']') && is_ipv6(host.substr(1, host.size() - 2))
                                        : is_dns_name(host);
  if (!ok) return std::unexpected(std::string(kBadAddress) + ".");
  return {};
}

bool is_mod_id(std::string_view id) {
  if (id.size() != 16) return false;
  for (const char c : id) {
    if (!is_hex(c)) return false;
  }
  return true;
}

std::expected<void, std::string> check_launch_request(const LaunchRequest& request) {
  if (request.connect && !request.connect->empty()) {
    if (auto ok = check_connect(*request.connect); !ok) return ok;
  }
  for (const auto& mod : request.serverMods) {
    if (!is_mod_id(mod.modId)) {
      return std::unexpected(std::string("Refused to launch: a server mod id is not 16 hexadecimal digits") +
                             (mod.name.empty() ? "." : " (mod \"" + mod.name + "\")."));
    }
  }
  return {};
}

}  // namespace tw::app
