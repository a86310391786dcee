// The live server query command, `a2s_ping` (app/servers/a2s_query.hpp).
#pragma once

#include "bridge/command_table.hpp"

namespace tw::commands {

// Registers `a2s_ping` (a task command).
void register_a2s(bridge::CommandTable& table);

}  // namespace tw::commands
