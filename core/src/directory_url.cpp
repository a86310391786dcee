#include "tw/core/directory_url.hpp"

#include <algorithm>
#include <cstdint>

namespace tw::core {
namespace {

bool is_ascii_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Length of the UTF-8 sequence that a lead byte announces; 0 for a byte that cannot lead.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the `len`-byte sequence at `pos`; nothing for a broken, overlong or surrogate one.
std::optional<char32_t> decode_at(std::string_view s, size_t pos, size_t len) {
  if (len == 0 || pos + len > s.size()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (len == 1) return b0;
  char32_t cp = b0 & (0xFF >> (len + 1));
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
};

std::optional<Origin> parse_origin(std::string_view url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F || c == '\\') return std::nullopt;
  }
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Origin o;
  for (unsigned char c : url.substr(0, sep)) {
    if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    o.scheme.push_back(static_cast<char>(ascii_lower(c)));
  }
  const std::string_view rest = url.substr(sep + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty()) return std::nullopt;
  // Only host characters, brackets and the port colon: no "@" (user information), no "%".
  for (unsigned char c : authority) {
    if (!is_ascii_alnum(c) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']') return std::nullopt;
  }
  std::string_view host = authority;
  std::string_view port;
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  if (host.front() != '[' && host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  for (unsigned char c : host) o.host.push_back(static_cast<char>(ascii_lower(c)));
  // Leading zeros do not make another port.
  const auto digits = port.find_first_not_of('0');
  o.port = digits == std::string_view::npos ? (port.empty() ? "" : "0") : std::string(port.substr(digits));
  if (o.port.empty()) {
    if (o.scheme == "https") o.port = "443";
    else if (o.scheme == "http") o.port = "80";
  }
  return o;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t len = sequence_length(static_cast<unsigned char>(text[begin]));
    const auto cp = decode_at(text, begin, len);
    if (!cp || !is_unicode_space(*cp)) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back over continuation bytes to the lead byte of the last sequence (at most 4).
    size_t lead = end - 1;
    while (lead > begin && end - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    const size_t len = sequence_length(static_cast<unsigned char>(text[lead]));
    if (len != end - lead) break;
    const auto cp = decode_at(text, lead, len);
    if (!cp || !is_unicode_space(*cp)) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

std::string percent_encode_query(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string clean_server_id(std::string_view id) {
  std::string out;
  std::copy_if(id.begin(), id.end(), std::back_inserter(out), [](char c) { return is_ascii_alnum(static_cast<unsigned char>(c)); });
  return out;
}

std::string directory_list_url(std::string_view base, std::optional<std::string_view> search) {
  std::string url(base);
  url += kDirectoryListPath;
  if (search) {
    const std::string_view trimmed = trim_unicode_space(*search);
    if (!trimmed.empty()) {
      url += kDirectorySearchKey;
      url += percent_encode_query(trimmed);
    }
  }
  return url;
}

std::optional<std::string> directory_server_url(std::string_view base, std::string_view id) {
  const std::string cleaned = clean_server_id(id);
  if (cleaned.empty()) return std::nullopt;
  return std::string(base) + kDirectoryServerPath + cleaned;
}

bool same_origin(std::string_view url, std::string_view base) {
  const auto a = parse_origin(url);
  const auto b = parse_origin(base);
  return a && b && a->scheme == b->scheme && a->host == b->host && a->port == b->port;
}

}  // namespace tw::core
