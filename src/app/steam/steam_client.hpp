// The Steam client as the launcher uses it: a detection kept in the Steam slot (and filling the
// settings the player left empty), and which executable the launcher hands its work to (a
// launch, a shortcut's restart, the on-screen keyboard).
//
// Thread safety: any thread; the Steam slot and the configuration are read and changed through
// their own locks.
#pragma once

#include <expected>
#include <string>

namespace tw::app {

struct AppConfig;
class SteamSlot;
struct SharedState;

inline constexpr char kSteamNotDetectedMessage[] = "Steam not detected — set the Steam path in Settings.";

// The configured executable, even an empty text, else the detected one. Error:
// kSteamNotDetectedMessage when neither is known.
std::expected<std::string, std::string> steam_executable(const AppConfig& config, const SteamSlot& detected);

// Detects Steam afresh and keeps the outcome in the slot (none when not found). A found Steam
// fills `steamExe` and `gamePath` where they are unset and saves the configuration, unless it
// is poisoned; the write's outcome is not reported.
void redetect_steam(SharedState& state);

}  // namespace tw::app
