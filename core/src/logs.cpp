#include "tw/core/logs.hpp"

#include <cstdint>
#include <cstdio>

#include "tw/core/unicode_space.hpp"

namespace tw::core {
namespace {

// ---- Session names -------------------------------------------------------------------------

// An unsigned 32-bit decimal: one or more ASCII digits, value at most 2^32-1. No sign.
std::optional<uint32_t> read_u32(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

// Splits "a-b-c" into exactly three numbers.
bool read_triple(std::string_view s, uint32_t out[3]) {
  for (int k = 0; k < 3; ++k) {
    const size_t dash = k < 2 ? s.find('-') : s.size();
    if (dash == std::string_view::npos) return false;
    const auto v = read_u32(s.substr(0, dash));
    if (!v) return false;  // also catches a fourth piece: "-" is not a digit
    out[k] = *v;
    s.remove_prefix(k < 2 ? dash + 1 : dash);
  }
  return true;
}

// ---- Lines and trimming --------------------------------------------------------------------

// Calls f(line) for each line: split at LF, one CR before the LF dropped, no empty line after
// a final LF. Stops early when f returns false.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    std::string_view line;
    if (lf == std::string_view::npos) {
      line = text.substr(pos);
      pos = text.size();
    } else {
      line = text.substr(pos, lf - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      pos = lf + 1;
    }
    if (!f(line)) return;
  }
}

// The first kMaxLineBytes of `line`, not splitting a UTF-8 sequence.
std::string cut_line(std::string_view line) {
  if (line.size() <= kMaxLineBytes) return std::string(line);
  size_t end = kMaxLineBytes;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return std::string(line.substr(0, end));
}

bool is_separator_line(std::string_view trimmed) {
  return trimmed.find_first_not_of("=-*#") == std::string_view::npos;
}

// ---- Hint ----------------------------------------------------------------------------------

// Full Unicode lower-casing, as far as it can change a search for a pure-ASCII pattern. Only
// three kinds of character have a lower-case form holding an ASCII byte: A-Z, U+212A KELVIN
// SIGN (lowers to "k") and U+0130 LATIN CAPITAL LETTER I WITH DOT ABOVE (lowers to "i" U+0307,
// so "M\u0130SMATCH" does not contain "mismatch"). Every other character lowers to non-ASCII
// text of at least one character, so keeping it unchanged leaves the same ASCII runs.
void append_lowered(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (c == '\xE2' && s.substr(i, 3) == "\xE2\x84\xAA") {
      out.push_back('k');
      i += 2;
    } else if (c == '\xC4' && s.substr(i, 2) == "\xC4\xB0") {
      out.append("i\xCC\x87");
      i += 1;
    } else {
      out.push_back(c);
    }
  }
}

constexpr const char* kCorruptionHint = "Pattern matches addon corruption \u2014 run Repair in Mods.";
constexpr const char* kMemoryHint =
    "Out of memory \u2014 close background apps or check available RAM/pagefile.";

std::optional<std::string> hint(std::string_view crash, std::string_view error,
                                const std::vector<std::string>& tail) {
  std::string text;
  append_lowered(text, crash);
  text.push_back('\n');
  append_lowered(text, error);
  for (const std::string& line : tail) {
    text.push_back('\n');
    append_lowered(text, line);
  }
  const std::string_view t = text;
  const auto has = [t](std::string_view p) { return t.find(p) != std::string_view::npos; };
  if ((has("addon") && has("corrupt")) || has("sha mismatch") || has("sha512 mismatch") ||
      has("checksum mismatch")) {
    return kCorruptionHint;
  }
  if (has("out of memory")) return kMemoryHint;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_log_session_name(std::string_view dir_name) {
  if (!dir_name.starts_with("logs_")) return std::nullopt;
  const std::string_view rest = dir_name.substr(5);
  const size_t underscore = rest.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  uint32_t date[3], time[3];
  if (!read_triple(rest.substr(0, underscore), date) || !read_triple(rest.substr(underscore + 1), time)) {
    return std::nullopt;
  }
  if (date[1] < 1 || date[1] > 12 || date[2] < 1 || date[2] > 31 || time[0] > 23 || time[1] > 59 ||
      time[2] > 59) {
    return std::nullopt;
  }
  char buf[40];
  const int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{date[0]},
                              unsigned{date[1]}, unsigned{date[2]}, unsigned{time[0]}, unsigned{time[1]},
                              unsigned{time[2]});
  return std::string(buf, static_cast<size_t>(n));
}

bool is_safe_log_session_name(std::string_view name) {
  if (name.empty() || name == ".") return false;
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

CrashSummaryFields summarize_crash(std::string_view crash_text, std::string_view error_text,
                                   std::string_view console_text) {
  CrashSummaryFields out;
  for_each_line(crash_text, [&](std::string_view line) {
    const std::string_view t = trim_unicode_space(line);
    if (t.empty() || is_separator_line(t)) return true;
    out.crashLine = cut_line(t);
    return false;
  });
  for_each_line(error_text, [&](std::string_view line) {
    const std::string_view t = trim_unicode_space(line);
    if (!t.empty()) out.errorLines.push_back(cut_line(t));
    return out.errorLines.size() < kMaxErrorLines;
  });
  // Keep the last lines in a ring, then unroll it in file order.
  std::vector<std::string_view> ring;
  size_t seen = 0;
  for_each_line(console_text, [&](std::string_view line) {
    if (ring.size() < kConsoleTailLines) {
      ring.push_back(line);
    } else {
      ring[seen % kConsoleTailLines] = line;
    }
    ++seen;
    return true;
  });
  const size_t first = seen > kConsoleTailLines ? seen % kConsoleTailLines : 0;
  for (size_t k = 0; k < ring.size(); ++k) out.consoleTail.push_back(cut_line(ring[(first + k) % ring.size()]));
  out.context = hint(crash_text, error_text, out.consoleTail);
  return out;
}

}  // namespace tw::core
