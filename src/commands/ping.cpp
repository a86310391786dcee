/*
 * Pairs the reader of the ping targets with the function that pings them, under one command.
 */
#include "commands/ping.hpp"

#include "app/servers/host_ping.hpp"
#include "commands/target_list_command.hpp"

namespace tw::commands {

void register_ping(bridge::CommandTable& table) {
  add_target_list_command(table, "ping_hosts", app::read_ping_targets, app::ping_hosts);
}

}  // namespace tw::commands
