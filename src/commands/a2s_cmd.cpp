/*
 * Hands the target reader and the query to the shared helper for target-list commands.
 */
#include "commands/a2s_cmd.hpp"

#include "app/servers/a2s_query.hpp"
#include "commands/target_list_command.hpp"

namespace tw::commands {

void register_a2s(bridge::CommandTable& table) {
  add_target_list_command(table, "a2s_ping", app::read_a2s_targets, app::a2s_ping);
}

}  // namespace tw::commands
