// SteamInfo: what Steam detection found. Fields in the order they cross the bridge.
//
// A plain value; SharedState keeps the current one behind its own lock (SteamSlot).
#pragma once

#include <optional>
#include <string>

#include "app/json.hpp"

namespace tw::app {

struct SteamInfo {
  std::string steamExe;
  std::optional<std::string> gamePath;
  std::optional<std::string> gameBuild;
  std::optional<std::string> personaName;
  std::optional<std::string> defaultAddonsDir;

  bool operator==(const SteamInfo&) const = default;
};

Json to_json(const SteamInfo& info);

}  // namespace tw::app
