#include "tw/core/utf8.hpp"

namespace tw::core {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the bytes there do not
// start one. `*consumed` receives how many bytes form the maximal invalid prefix in that case.
size_t valid_sequence(std::string_view s, size_t i, size_t* consumed) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  *consumed = 1;
  if (b0 < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = k == 1 ? lo : 0x80;
    const unsigned char h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return 0;
    *consumed = k + 1;
  }
  return need + 1;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void append_utf8_lossy(std::string& out, std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // Copy ASCII runs in one go: the common case.
    size_t j = i;
    while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
    out.append(bytes.substr(i, j - i));
    i = j;
    if (i >= bytes.size()) break;
    size_t consumed = 0;
    const size_t len = valid_sequence(bytes, i, &consumed);
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += consumed;
    }
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    size_t consumed = 0;
    const size_t len = valid_sequence(bytes, i, &consumed);
    if (!len) return false;
    i += len;
  }
  return true;
}

std::string_view skip_bom(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes;
}

namespace {

// Names that are bytes are passed on as they are.
std::string native_text(const std::string& bytes) { return bytes; }

// UTF-16 names (Windows).
std::string native_text(const std::wstring& wide) { return utf8_from_utf16(wide); }

}  // namespace

std::string utf8_from_utf16(std::wstring_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(units[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size()) {
      const char32_t low = static_cast<char16_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : unit);
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return native_text(path.native()); }

namespace {

// U+10FC80..U+10FCFF in UTF-8: F4 8F B2 80..BF (bytes 80..BF), F4 8F B3 80..BF (C0..FF).
constexpr char32_t kEscapeBase = 0x10FC00;

bool is_escape_at(std::string_view s, size_t i) {
  return i + 3 < s.size() && static_cast<unsigned char>(s[i]) == 0xF4 && static_cast<unsigned char>(s[i + 1]) == 0x8F &&
         (static_cast<unsigned char>(s[i + 2]) == 0xB2 || static_cast<unsigned char>(s[i + 2]) == 0xB3) &&
         (static_cast<unsigned char>(s[i + 3]) & 0xC0) == 0x80;
}

void append_escape(std::string& out, unsigned char byte) { append_utf8(out, kEscapeBase + byte); }

}  // namespace

std::string path_text_from_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    size_t consumed = 0;
    const size_t len = valid_sequence(bytes, i, &consumed);
    if (len && !is_escape_at(bytes, i)) {
      out.append(bytes.substr(i, len));
      i += len;
    } else if (len) {
      // A name holding an escape code point itself: its bytes are escaped one by one, so that
      // reading the text back cannot mistake it for an escaped byte.
      for (size_t k = 0; k < len; ++k) append_escape(out, static_cast<unsigned char>(bytes[i + k]));
      i += len;
    } else {
      append_escape(out, b);
      ++i;
    }
  }
  return out;
}

std::string bytes_from_path_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (is_escape_at(text, i)) {
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      const auto b3 = static_cast<unsigned char>(text[i + 3]);
      out.push_back(static_cast<char>(((b2 - 0xB2 + 2) << 6) | (b3 & 0x3F)));
      i += 4;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

namespace {

std::string display_text(const std::string& bytes) { return path_text_from_bytes(bytes); }
std::string display_text(const std::wstring& wide) { return utf8_from_utf16(wide); }

std::filesystem::path path_of(std::string_view text, const std::string*) {
  return std::filesystem::path(bytes_from_path_text(text));
}
std::filesystem::path path_of(std::string_view text, const std::wstring*) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

std::string path_display_text(const std::filesystem::path& path) { return display_text(path.native()); }

std::filesystem::path path_from_utf8(std::string_view text) {
  return path_of(text, static_cast<const std::filesystem::path::string_type*>(nullptr));
}

}  // namespace tw::core
