#include "bridge/external_links.hpp"

#include <array>

namespace tw::bridge {

bool opens_outside(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, colon);
  constexpr std::array<std::string_view, 4> kSchemes{"http", "https", "mailto", "tel"};
  for (std::string_view known : kSchemes) {
    if (scheme.size() != known.size()) continue;
    bool same = true;
    for (size_t i = 0; i < known.size() && same; ++i) {
      const char c = scheme[i];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == known[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace tw::bridge
