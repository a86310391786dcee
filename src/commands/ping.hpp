// The host ping command, `ping_hosts` (app/servers/host_ping.hpp).
#pragma once

#include "bridge/command_table.hpp"

namespace tw::commands {

// Registers `ping_hosts` (a task command).
void register_ping(bridge::CommandTable& table);

}  // namespace tw::commands
