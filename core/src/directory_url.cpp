#include "tw/core/directory_url.hpp"

#include <algorithm>
#include <cstdint>

namespace tw::core {
namespace {

bool is_ascii_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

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
