// Shape checks for the profile tests: new ids and time stamps. (std::regex is avoided: GCC 12
// warns inside it under the sanitizer build.)
#pragma once

#include <string>
#include <string_view>

namespace tw::test {

// `text` fits `shape` character for character: 'h' a lower-case hex digit, 'v' one of 8, 9, a,
// b (the UUID variant), 'd' a decimal digit, anything else itself.
inline bool has_shape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    switch (shape[i]) {
      case 'h': if (!digit && !(c >= 'a' && c <= 'f')) return false; break;
      case 'v': if (c != '8' && c != '9' && c != 'a' && c != 'b') return false; break;
      case 'd': if (!digit) return false; break;
      default: if (c != shape[i]) return false;
    }
  }
  return true;
}

// A lower-case, hyphenated version 4 UUID.
inline bool is_uuid_v4(std::string_view text) { return has_shape(text, "hhhhhhhh-hhhh-4hhh-vhhh-hhhhhhhhhhhh"); }

// UTC in RFC 3339 with "+00:00" and no, 3, 6 or 9 fraction digits.
inline bool is_utc_stamp(std::string_view text) {
  for (std::string_view fraction : {"", ".ddd", ".dddddd", ".ddddddddd"}) {
    const std::string shape = "dddd-dd-ddTdd:dd:dd" + std::string(fraction) + "+00:00";
    if (has_shape(text, shape)) return true;
  }
  return false;
}

}  // namespace tw::test
