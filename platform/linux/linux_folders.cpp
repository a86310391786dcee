#include "linux_folders.hpp"

#include <fstream>
#include <vector>

namespace tw::platform::linux_folders {

std::optional<fs::path> user_dir(const fs::path& user_dirs_file, const fs::path& home, const std::string& name) {
  std::ifstream in(user_dirs_file);
  if (!in) return std::nullopt;
  const std::string key = "XDG_" + name + "_DIR=";
  std::string line;
  std::optional<fs::path> found;
  while (std::getline(in, line)) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string_view rest(line);
    rest.remove_prefix(first);
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    if (rest.size() < 2 || rest.front() != '"') continue;
    const auto close = rest.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string value(rest.substr(1, close - 1));
    if (value.starts_with("$HOME")) {
      const std::string tail = value.substr(5);
      if (!tail.empty() && tail.front() != '/') continue;
      found = tail.empty() ? home : home / tail.substr(1);
    } else if (!value.empty() && value.front() == '/') {
      found = fs::path(value);
    }
  }
  return found;
}

std::vector<fs::path> steam_root_candidates(const fs::path& home) {
  return {
      home / ".steam" / "root",
      home / ".steam" / "steam",
      home / ".local" / "share" / "Steam",
      home / ".var" / "app" / kSteamFlatpakId / ".local" / "share" / "Steam",
  };
}

bool is_in_steam_flatpak(const fs::path& path) {
  const std::vector<fs::path> parts(path.begin(), path.end());
  for (size_t i = 0; i + 2 < parts.size(); ++i) {
    if (parts[i] == ".var" && parts[i + 1] == "app" && parts[i + 2] == kSteamFlatpakId) return true;
  }
  return false;
}

std::string proton_path(const std::string& path_text) {
  std::string out = "Z:";
  for (const char c : path_text) out.push_back(c == '/' ? '\\' : c);
  return out;
}

}  // namespace tw::platform::linux_folders
