#include "tw/core/install_tree.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tw/core/unicode_upper.hpp"

namespace tw::core {
namespace {

// Splits at any of `separators`, dropping empty components and "."; ".." takes one back (and
// stays at the root, as the file system does).
std::vector<std::string_view> components(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto end = std::min(text.find_first_of(separators), text.size());
    const std::string_view part = text.substr(0, end);
    if (part == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.push_back(part);
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return out;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A Windows path as its root ("C:" or "\\server\share"'s two names folded into the first
// components) and upper-cased components; nothing when it is not absolute.
std::optional<std::vector<std::string>> windows_components(std::string_view path) {
  bool unc = false;
  if (path.starts_with("\\\\?\\") || path.starts_with("//?/")) {
    path.remove_prefix(4);
    const std::string upper = unicode_upper(path.substr(0, 4));
    if (upper == "UNC\\" || upper == "UNC/") {
      path.remove_prefix(4);
      unc = true;
    }
  } else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    path.remove_prefix(2);
    unc = true;
  }
  std::string root;
  if (unc) {
    root = "\\\\";
  } else {
    const bool drive = path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
                       is_separator(path[2]);
    if (!drive) return std::nullopt;
    root = std::string(1, static_cast<char>(path[0] & ~0x20)) + ":";
    path.remove_prefix(2);
  }
  const auto parts = components(path, "\\/");
  if (unc && parts.size() < 2) return std::nullopt;  // no share named
  std::vector<std::string> out{root};
  for (const auto part : parts) out.push_back(unicode_upper(part));
  return out;
}

}  // namespace

bool in_package_manager_tree(std::string_view posix_path) {
  if (!posix_path.starts_with('/')) return false;
  const auto parts = components(posix_path, "/");
  return parts.size() >= 2 && parts[0] == "usr" && parts[1] != "local";
}

bool windows_path_within(std::string_view path, std::string_view folder) {
  const auto inner = windows_components(path);
  const auto outer = windows_components(folder);
  if (!inner || !outer || inner->size() < outer->size()) return false;
  return std::equal(outer->begin(), outer->end(), inner->begin());
}

}  // namespace tw::core
