// The command table of the program: every command family registers its commands here, once,
// before anything is served. The window and the devhost call `register_all_commands` alike so
// both serve the same table.
//
// Thread safety: call before serving, on one thread; the table is read-only afterwards.
#pragma once

#include "bridge/command_table.hpp"

namespace tw::commands {

void register_all_commands(bridge::CommandTable& table);

// The families (one source file each). Which commands each registers is read from the table,
// not written here: `twlauncher-devhost --list-commands`.
void register_app_state(bridge::CommandTable& table);
void register_steam(bridge::CommandTable& table);
void register_servers(bridge::CommandTable& table);
void register_a2s(bridge::CommandTable& table);
void register_server_cache(bridge::CommandTable& table);
void register_notify(bridge::CommandTable& table);
void register_ping(bridge::CommandTable& table);
void register_mods(bridge::CommandTable& table);
void register_workshop(bridge::CommandTable& table);
void register_profiles(bridge::CommandTable& table);
void register_diagnostics(bridge::CommandTable& table);
void register_preflight(bridge::CommandTable& table);
void register_launch(bridge::CommandTable& table);
void register_protocol(bridge::CommandTable& table);
void register_journal(bridge::CommandTable& table);
void register_portable(bridge::CommandTable& table);
void register_folders(bridge::CommandTable& table);
void register_steam_keyboard(bridge::CommandTable& table);
void register_presets(bridge::CommandTable& table);
void register_steam_shortcuts(bridge::CommandTable& table);

}  // namespace tw::commands
