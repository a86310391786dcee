// Which Steam executable the launcher hands its work to (a launch, a shortcut's restart, the
// on-screen keyboard): the configured one, even an empty text, else the detected one.
//
// Thread safety: any thread; reads a configuration snapshot and the Steam slot through its lock.
#pragma once

#include <expected>
#include <string>

namespace tw::app {

struct AppConfig;
class SteamSlot;

inline constexpr char kSteamNotDetectedMessage[] = "Steam not detected — set the Steam path in Settings.";

// Error: kSteamNotDetectedMessage when neither is known.
std::expected<std::string, std::string> steam_executable(const AppConfig& config, const SteamSlot& detected);

}  // namespace tw::app
