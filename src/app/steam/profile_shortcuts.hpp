// The launcher's Steam shortcuts as the page asks for them: by profile id (an empty id is the
// launcher's own entry), the profile's name taken from the store, one change at a time.
//
// Thread safety: any thread; every change holds SharedState::shortcuts_mutex (a restart of
// Steam holds it throughout), so changes never overlap.
#pragma once

#include <expected>
#include <string>

#include "app/steam/library_shortcuts.hpp"

namespace tw::app {

struct SharedState;

// add_steam_shortcut for the profile `id`. Errors: "Profile id \"{id}\" cannot stand in a Steam
// shortcut (…)", kProfileNotFoundMessage, those of add_steam_shortcut.
std::expected<ShortcutChange, std::string> add_profile_shortcut(SharedState& state, const std::string& id);

// remove_steam_shortcut for the profile `id`, which need not be stored any longer (a deleted
// profile's entry must still be able to go). Errors: the id's, those of remove_steam_shortcut.
std::expected<ShortcutChange, std::string> remove_profile_shortcut(SharedState& state, const std::string& id);

// add_profile_shortcut with Steam closed for the change and started again (steam_restart.hpp);
// the restart's warnings join the change's. Errors: those of add_profile_shortcut,
// kSteamNotDetectedMessage, those of the restart.
std::expected<ShortcutChange, std::string> restart_steam_and_add_shortcut(SharedState& state, const std::string& id);

}  // namespace tw::app
