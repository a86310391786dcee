/*
 * Turns a URL path into an entry of the embedded file table, or nothing. Escapes are decoded first
 * and the result is checked before any lookup, so an escaped ".." is judged in its decoded form.
 * Whether a file exists is asked through a callback, which lets the same rules serve a store other
 * than the table.
 */
#include "page/assets.hpp"

#include <algorithm>

#include "page/asset_table.hpp"
#include "page/mime_types.hpp"

namespace tw::page {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must be present: in "/a%20" the `%` is at 2 and 4 < 5 passes, while "/a%2" has
    // only 4 characters and is refused.
    if (i + 2 >= in.size()) return std::nullopt;
    const int hi = hex_value(in[i + 1]);
    const int lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Absolute, without "." or ".." segments, and nothing a file system could read differently.
bool acceptable(std::string_view path) {
  if (!path.starts_with('/')) return false;
  if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos) return false;
  size_t start = 1;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

const Asset* find_asset(std::string_view path) {
  const std::span<const Asset> table = embedded_assets();
  // The binary search relies on the table being sorted by path in byte order; an unsorted table
  // would make existing files seem missing.
  const auto it = std::lower_bound(table.begin(), table.end(), path,
                                   [](const Asset& a, std::string_view p) { return a.path < p; });
  return it != table.end() && it->path == path ? &*it : nullptr;
}

void for_each_asset(const std::function<void(const Asset&)>& visit) {
  for (const Asset& asset : embedded_assets()) visit(asset);
}

bool page_embedded() { return find_asset(kIndexPath) != nullptr; }

std::optional<std::string> resolve_page_path(std::string_view path,
                                             const std::function<bool(std::string_view)>& exists) {
  auto decoded = percent_decode(path);
  if (!decoded || !acceptable(*decoded)) return std::nullopt;
  if (*decoded != "/" && !decoded->ends_with('/') && exists(*decoded)) return decoded;
  // Reached when no file matched: "/app.js" has an extension and is not found, while "/servers"
  // falls through to the index page.
  if (!detail::extension_of(*decoded).empty()) return std::nullopt;
  if (!exists(kIndexPath)) return std::nullopt;
  return std::string(kIndexPath);
}

const Asset* resolve_page_asset(std::string_view path) {
  const auto resolved = resolve_page_path(path, [](std::string_view p) { return find_asset(p) != nullptr; });
  return resolved ? find_asset(*resolved) : nullptr;
}

}  // namespace tw::page
