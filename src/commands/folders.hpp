// The folder browser's commands and Steam's on-screen keyboard: what the page needs where it is
// the only window (the Steam Deck's Game Mode).
//   folder_places {}                         → [{kind, name, path, freeBytes}]
//   list_folders {path}                      → {path, parent, freeBytes, folders: [{name, path, freeBytes, hidden}]}
//   steam_keyboard {open, x, y, width, height} → null; shows Steam's keyboard over that screen
//                                              rectangle, or closes it (open false)
#pragma once

#include "bridge/command_table.hpp"

namespace tw::commands {

void register_folders(bridge::CommandTable& table);
void register_steam_keyboard(bridge::CommandTable& table);

}  // namespace tw::commands
