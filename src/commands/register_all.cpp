#include "commands/register_all.hpp"

namespace tw::commands {

void register_all_commands(bridge::CommandTable& table) {
  register_app_state(table);
  register_steam(table);
  register_servers(table);
  register_a2s(table);
  register_server_cache(table);
  register_notify(table);
  register_ping(table);
  register_mods(table);
  register_workshop(table);
  register_profiles(table);
  register_diagnostics(table);
  register_preflight(table);
  register_launch(table);
  register_protocol(table);
  register_presets(table);
  register_journal(table);
  register_steam_shortcuts(table);
  register_portable(table);
  register_folders(table);
  register_steam_keyboard(table);
}

}  // namespace tw::commands
