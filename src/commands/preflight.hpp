// The pre-flight command: `preflight` compares a server's mod list with the local inventory and
// estimates the download (see app/launch/preflight.hpp).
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

// PreflightReport of `server_mods`; `profile_id` is only echoed. Never fails. Without
// `look_up_sizes` only the sizes known from earlier look-ups are given, and nothing is asked.
bridge::CommandResult preflight(app::SharedState& state, const std::vector<core::ServerMod>& server_mods,
                                const std::optional<std::string>& profile_id, bool look_up_sizes = true);

// Registers `preflight` (task): arguments `serverMods` (array of ServerMod), `profileId`
// (string or null) and `lookUpSizes` (boolean; missing or null: true).
void register_preflight(bridge::CommandTable& table);

}  // namespace tw::commands
