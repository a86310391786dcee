// The pre-flight command: `preflight` compares a server's mod list with the local inventory and
// estimates the download (see app/preflight.hpp).
//
// Thread safety: each call runs on its own task; calls may overlap.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/command_table.hpp"
#include "tw/core/server_directory.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

// PreflightReport of `server_mods`; `profile_id` is only echoed. Never fails.
bridge::CommandResult preflight(app::SharedState& state, const std::vector<core::ServerMod>& server_mods,
                                const std::optional<std::string>& profile_id);

// Registers `preflight` (task): arguments `serverMods` (array of ServerMod) and `profileId`
// (string or null).
void register_preflight(bridge::CommandTable& table);

}  // namespace tw::commands
