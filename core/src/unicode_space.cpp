#include "tw/core/unicode_space.hpp"

namespace tw::core {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length of the white-space character whose well-formed encoding starts at s[i], 0 when the
// bytes there are anything else. Every white-space character takes one to three bytes.
size_t space_at(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return is_unicode_space(b0) ? 1 : 0;
  size_t len;
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {  // C0 and C1 only ever lead overlong forms
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    const char c = s[i + k];
    if (!is_continuation(c)) return 0;
    cp = (cp << 6) | (static_cast<unsigned char>(c) & 0x3F);
  }
  // A three-byte form below U+0800 is overlong ("\xE0\x80\xA0" is not a space).
  if (len == 3 && cp < 0x800) return 0;
  return is_unicode_space(cp) ? len : 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t n = space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    // The last character's lead byte, if it is a white-space character: one of the last three.
    size_t lead = end - 1;
    while (lead > begin && end - lead < 3 && is_continuation(text[lead])) --lead;
    if (space_at(text.substr(0, end), lead) != end - lead) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    if (const size_t n = space_at(text, i)) {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      ++i;  // content, an invalid byte included, one byte at a time
    }
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace tw::core
