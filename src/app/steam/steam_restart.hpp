// Changing Steam's own files while it runs: Steam is asked to shut down ("steam -shutdown"), the
// change is made once no Steam process is left, and Steam is started again.
//
// Safe on any thread; one restart at a time is the caller's concern.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "tw/platform/platform.hpp"

namespace tw::app {

struct SteamRestartClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: the thread sleeps
};

inline constexpr std::chrono::seconds kSteamCloseLimit{60};

// When Steam runs: starts `steam_exe -shutdown`, waits (polling every 250 ms, at most
// kSteamCloseLimit) until no Steam process is left, runs `change`, then starts `steam_exe` again
// whatever the change gave. When Steam does not run, only runs `change`. Returns what `change`
// returned, or an error: "Could not ask Steam to close ({error})", "Steam did not close within
// 60 s; nothing was changed". A failed start afterwards is added to `warnings`.
std::expected<void, std::string> with_steam_closed(const platform::Platform& platform, const std::string& steam_exe,
                                                   const std::function<std::expected<void, std::string>()>& change,
                                                   std::vector<std::string>& warnings,
                                                   const SteamRestartClock& clock = {});

}  // namespace tw::app
