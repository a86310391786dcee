// Steam detection: finds the Steam client, the game's installation and build, the signed-in
// player's name and the game's default addons folder, through the platform seam.
//
// Thread safety: reads files only; safe on any thread.
#pragma once

#include <optional>

#include "app/steam_info.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {

// What was found, or nothing when no Steam installation is registered.
std::optional<SteamInfo> detect_steam_info(const platform::Platform& platform);

}  // namespace tw::app
