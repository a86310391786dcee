#include "tw/core/ping_output.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "tw/core/utf8.hpp"

namespace tw::core {

bool is_pingable_host(std::string_view host) {
  if (!host.empty() && host.front() == '-') return false;
  for (unsigned char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':';
    if (!ok) return false;
  }
  return true;
}

std::optional<uint32_t> parse_ping_ms(std::string_view output) {
  std::string text = utf8_lossy(output);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (text.find("time<") != std::string::npos) return 1;
  const auto at = text.find("time=");
  if (at == std::string::npos) return std::nullopt;

  const size_t start = at + 5;
  size_t end = start;
  size_t digits = 0, dots = 0;
  for (; end < text.size(); ++end) {
    if (text[end] >= '0' && text[end] <= '9') ++digits;
    else if (text[end] == '.') ++dots;
    else break;
  }
  // A decimal number: at least one digit and at most one point ("23", "23.5", "23.", ".5").
  if (digits == 0 || dots > 1) return std::nullopt;

  constexpr double kMax = std::numeric_limits<uint32_t>::max();
  const std::string_view number(text.data() + start, end - start);
  double value = 0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large for a double, or so small it underflows: decided by whether the integer part
    // has a non-zero digit.
    const auto integer = number.substr(0, number.find('.'));
    return integer.find_first_not_of('0') == std::string_view::npos ? 0u : static_cast<uint32_t>(kMax);
  }
  if (r.ec != std::errc() || r.ptr != number.data() + number.size()) return std::nullopt;
  const double rounded = std::round(value);  // halves away from zero
  if (rounded >= kMax) return static_cast<uint32_t>(kMax);
  return static_cast<uint32_t>(rounded);
}

}  // namespace tw::core
