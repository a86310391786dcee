// Whether the launcher runs in the Steam Deck's Game Mode: one full-screen window under
// gamescope, a pad and Steam's on-screen keyboard. Steam marks what it starts there; the page
// learns the answer through the injected shell and lays itself out for a controller.
//
// Pure functions; safe on any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tw::app {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// True when XDG_CURRENT_DESKTOP is (or lists) "gamescope", or when Steam's own marks of a program it
// started in Game Mode are both there (SteamDeck=1 and SteamGamepadUI set).
bool game_mode_from_environment(const EnvLookup& env);

// The same over this process's environment.
bool running_in_game_mode();

}  // namespace tw::app
