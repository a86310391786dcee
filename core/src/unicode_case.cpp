#include "tw/core/unicode_case.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "tw/core/utf8.hpp"

namespace tw::core {
namespace {

struct LowerRun {
  char32_t first;
  char32_t last;
  int32_t delta;
  uint32_t stride;  // 1: every code point of the run maps; 2: every other one, from `first`
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

#include "unicode_lower_tables.inc"

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;
constexpr char32_t kCapitalIWithDot = 0x0130;
constexpr char32_t kCombiningDotAbove = 0x0307;

template <size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t cp) {
  const auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                                   [](char32_t c, const CodeRange& r) { return c < r.first; });
  return it != std::begin(table) && cp <= std::prev(it)->last;
}

bool case_ignorable(char32_t cp) { return in_ranges(kCaseIgnorable, cp); }
bool cased(char32_t cp) { return in_ranges(kCased, cp); }

char32_t simple_lower(char32_t cp) {
  const auto it = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), cp,
                                   [](char32_t c, const LowerRun& r) { return c < r.first; });
  if (it == std::begin(kLowerRuns)) return cp;
  const LowerRun& run = *std::prev(it);
  if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
  return static_cast<char32_t>(static_cast<int32_t>(cp) + run.delta);
}

// Decodes valid UTF-8 (the caller made it valid) into code points.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// A capital sigma is word-final when, skipping case-ignorable code points, a cased one comes
// before it and none comes after it.
bool sigma_is_final(const std::vector<char32_t>& cps, size_t at) {
  size_t j = at;
  bool cased_before = false;
  while (j > 0) {
    --j;
    if (case_ignorable(cps[j])) continue;
    cased_before = cased(cps[j]);
    break;
  }
  if (!cased_before) return false;
  for (size_t k = at + 1; k < cps.size(); ++k) {
    if (case_ignorable(cps[k])) continue;
    return !cased(cps[k]);
  }
  return true;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // ASCII-only text (most mod names) needs no decoding.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char c : text) out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    return out;
  }
  const std::vector<char32_t> cps = decode(utf8_lossy(text));
  for (size_t i = 0; i < cps.size(); ++i) {
    const char32_t cp = cps[i];
    if (cp == kCapitalSigma) {
      append_utf8(out, sigma_is_final(cps, i) ? kFinalSigma : kSmallSigma);
    } else if (cp == kCapitalIWithDot) {
      out.push_back('i');
      append_utf8(out, kCombiningDotAbove);
    } else {
      append_utf8(out, simple_lower(cp));
    }
  }
  return out;
}

}  // namespace tw::core
