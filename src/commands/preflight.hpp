// The pre-flight command: `preflight` compares a server's mod list with the local inventory and
// estimates the download (see app/launch/preflight.hpp).
//
// Thread safety: each call runs on its own task; calls may overlap.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/launch/preflight.hpp"
#include "bridge/command_table.hpp"
#include "tw/core/server_directory.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

// The arguments of preflight: the server's mods (read by the bridge), the profile id it only
// echoes, and whether sizes may be looked up (missing or null: yes).
struct PreflightArgs {
  std::vector<core::ServerMod> serverMods;
  std::optional<std::string> profileId;
  std::optional<bool> lookUpSizes;
};

// PreflightReport of the server's mods. Never fails. Without `lookUpSizes` only the sizes known
// from earlier look-ups are given, and nothing is asked.
app::PreflightReport preflight(app::SharedState& state, const PreflightArgs& args);

// Registers `preflight` (task): arguments `serverMods` (array of ServerMod), `profileId`
// (string or null) and `lookUpSizes` (boolean or null).
void register_preflight(bridge::CommandTable& table);

}  // namespace tw::commands
