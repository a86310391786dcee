// The join-link commands: register_protocol and unregister_protocol
// (app/config/join_link_handler.hpp).
//
// Thread safety: both run on the main thread.
#pragma once

#include "app/config/join_link_handler.hpp"
#include "bridge/command_table.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

using app::kJoinLinkSchemes;

// true, or the errors of app::register_join_links.
std::expected<bool, std::string> register_protocol(app::SharedState& state);

// true (also when nothing was registered), or the errors of app::unregister_join_links.
std::expected<bool, std::string> unregister_protocol(app::SharedState& state);

// Registers both commands (main thread). An overload of the command above, by the family's name.
void register_protocol(bridge::CommandTable& table);

}  // namespace tw::commands
