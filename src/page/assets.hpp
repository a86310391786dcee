// The page's files, carried inside the executable and served from memory. The table is made at
// build time from the built page folder (one entry per file, sorted by path); the bytes live in
// the read-only data of the executable, so nothing here reads the disk.
//
// Paths are absolute URL paths: "/index.html", "/_app/immutable/entry/start.js".
//
// Thread safety: the table is constant; every function may be called from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw::page {

struct Asset {
  std::string_view path;
  const unsigned char* begin;
  const unsigned char* end;
  std::string_view mime;

  std::span<const unsigned char> bytes() const { return {begin, static_cast<size_t>(end - begin)}; }
  std::string_view text() const { return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)}; }
};

inline constexpr std::string_view kIndexPath = "/index.html";

// The file at exactly `path`, or nullptr.
const Asset* find_asset(std::string_view path);

// Every file, in path order.
void for_each_asset(const std::function<void(const Asset&)>& visit);

// True when the build carried a page (its "index.html").
bool page_embedded();

// Which file answers a request for the URL path `path` (query and fragment already removed),
// given whether a file exists. Percent-escapes are decoded first. A file of that path answers
// itself; any other path whose last segment has no file extension is a route of the
// single-page app and gets "/index.html"; anything else is not found (nothing), so a missing
// script or image is a plain 404 rather than the page. Paths that are not absolute, or hold
// "." or ".." segments, backslashes, NUL or broken escapes, are never found.
std::optional<std::string> resolve_page_path(std::string_view path,
                                             const std::function<bool(std::string_view)>& exists);

// The same over the embedded table: the asset that answers `path`, or nullptr.
const Asset* resolve_page_asset(std::string_view path);

}  // namespace tw::page
