#include "tw/core/unicode_upper.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "tw/core/utf8.hpp"

namespace tw::core {
namespace {

struct UpperRun {
  char32_t first;
  char32_t last;
  int32_t delta;
  uint32_t stride;  // 1: every code point of the run maps; 2: every other one, from `first`
};

struct UpperExpansion {
  char32_t cp;
  const char* utf8;
};

#include "unicode_upper_tables.inc"

char32_t simple_upper(char32_t cp) {
  const auto it = std::upper_bound(std::begin(kUpperRuns), std::end(kUpperRuns), cp,
                                   [](char32_t c, const UpperRun& r) { return c < r.first; });
  if (it == std::begin(kUpperRuns)) return cp;
  const UpperRun& run = *std::prev(it);
  if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
  return static_cast<char32_t>(static_cast<int32_t>(cp) + run.delta);
}

const char* expansion_of(char32_t cp) {
  const auto it = std::lower_bound(std::begin(kUpperExpansions), std::end(kUpperExpansions), cp,
                                   [](const UpperExpansion& e, char32_t c) { return e.cp < c; });
  return it != std::end(kUpperExpansions) && it->cp == cp ? it->utf8 : nullptr;
}

}  // namespace

std::string unicode_upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // ASCII-only text (every well-formed GUID) needs no decoding.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char c : text) out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
    return out;
  }
  const std::string valid = utf8_lossy(text);
  for (size_t i = 0; i < valid.size();) {
    const auto b0 = static_cast<unsigned char>(valid[i]);
    const size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    i += len;
    if (const char* expanded = expansion_of(cp)) {
      out += expanded;
    } else {
      append_utf8(out, simple_upper(cp));
    }
  }
  return out;
}

}  // namespace tw::core
