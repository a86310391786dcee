// The command table of the program: every command family registers its commands here, once,
// before anything is served. The window and the devhost call `register_all_commands` alike so
// both serve the same table.
//
// Thread safety: call before serving, on one thread; the table is read-only afterwards.
#pragma once

#include "bridge/command_table.hpp"

namespace tw::commands {

void register_all_commands(bridge::CommandTable& table);

// The families (one source file each).
void register_app_state(bridge::CommandTable& table);  // get_app_state, save_config
void register_steam(bridge::CommandTable& table);      // detect_steam
void register_servers(bridge::CommandTable& table);    // fetch_servers, fetch_server
void register_a2s(bridge::CommandTable& table);        // a2s_ping
void register_server_cache(bridge::CommandTable& table);  // load_server_cache, save_server_cache
void register_notify(bridge::CommandTable& table);        // notify_desktop
void register_ping(bridge::CommandTable& table);       // ping_hosts
// scan_local_mods, verify_mod, repair_mod, set_mod_user_state, migrate_library
void register_mods(bridge::CommandTable& table);
void register_workshop(bridge::CommandTable& table);  // workshop_search, workshop_get
// get_profiles, save_profile, delete_profile, activate_profile
void register_profiles(bridge::CommandTable& table);
// get_log_sessions, get_crash_summary, export_diag_bundle
void register_diagnostics(bridge::CommandTable& table);
void register_preflight(bridge::CommandTable& table);  // preflight
void register_launch(bridge::CommandTable& table);     // launch_game, game_status
void register_protocol(bridge::CommandTable& table);   // register_protocol, unregister_protocol
void register_journal(bridge::CommandTable& table);  // get_last_good, get_last_launch, revert_to_last_good, undo_revert
void register_portable(bridge::CommandTable& table);  // portable_status, set_portable_menu_entry
void register_folders(bridge::CommandTable& table);   // folder_places, list_folders
void register_steam_keyboard(bridge::CommandTable& table);  // steam_keyboard
void register_presets(bridge::CommandTable& table);  // export_preset, import_preset, apply_preset
void register_steam_shortcuts(bridge::CommandTable& table);  // steam_shortcuts, add_to_steam, remove_from_steam, restart_steam_and_add

}  // namespace tw::commands
