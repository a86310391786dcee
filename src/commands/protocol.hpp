// The join-link commands: register_protocol makes this executable the handler of the
// "reforger" and "twlauncher" URL schemes for the current user, unregister_protocol removes
// that registration; both record the outcome in the configuration's protocolRegistered.
//
// Thread safety: both run on the main thread; the configuration lock is taken only after the
// registration work, briefly.
#pragma once

#include <string>
#include <vector>

#include "bridge/command_table.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

// Registered and unregistered together, in this order.
inline const std::vector<std::string> kJoinLinkSchemes{"reforger", "twlauncher"};

// true, or one of
//   "Cannot resolve launcher path (<error>)"   before anything is written
//   "Registry write blocked (<error>)"         what was written before stays; the flag is unchanged
//   the configuration's update and write errors
bridge::CommandResult register_protocol(app::SharedState& state);

// true (also when nothing was registered), or "Cannot resolve launcher path (<error>)",
// "Registry delete blocked (<error>)" (the flag is unchanged), the configuration's errors.
bridge::CommandResult unregister_protocol(app::SharedState& state);

// Registers both commands (main thread). An overload of the command above, by the family's name.
void register_protocol(bridge::CommandTable& table);

}  // namespace tw::commands
