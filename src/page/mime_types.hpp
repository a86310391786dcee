// MIME types of the page's files by extension, usable at compile time so the generated asset
// table is constant data.
//
// Pure; safe on any thread.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace tw::page {

namespace detail {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The extension of the last path segment, without the dot; empty when there is none (a
// leading dot, as in ".hidden", does not start an extension).
constexpr std::string_view extension_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot + 1);
}

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kMimeTypes{{
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"txt", "text/plain; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
}};

}  // namespace detail

// Text types carry "charset=utf-8"; unknown extensions are "application/octet-stream".
constexpr std::string_view mime_type_for(std::string_view path) {
  const std::string_view ext = detail::extension_of(path);
  for (const auto& [known, mime] : detail::kMimeTypes) {
    if (detail::iequals(ext, known)) return mime;
  }
  return "application/octet-stream";
}

}  // namespace tw::page
