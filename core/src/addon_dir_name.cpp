#include "tw/core/addons.hpp"

namespace tw::core {
namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// GUIDs are hexadecimal, so ASCII case folding is all they need.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string AddonError::message() const {
  switch (kind) {
    case Kind::Io: return "io: " + detail;
    case Kind::NotAnAddon: return "not an addon directory: " + detail;
  }
  return detail;
}

std::optional<AddonDirName> split_addon_dir_name(std::string_view dir_name) {
  const size_t underscore = dir_name.rfind('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  const std::string_view guid = dir_name.substr(underscore + 1);
  if (guid.size() < 8) return std::nullopt;
  AddonDirName out;
  out.guid.reserve(guid.size());
  for (const char c : guid) {
    if (!is_hex_digit(c)) return std::nullopt;
    out.guid.push_back(ascii_upper(c));
  }
  out.name = std::string(dir_name.substr(0, underscore));
  return out;
}

}  // namespace tw::core
