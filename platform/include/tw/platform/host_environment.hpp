// The system's own environment for the programs the launcher starts for the player (Steam, the
// ping tool, the browser). The portable bundle's start program points the library path and the
// toolkit's module, schema and font look-ups into the bundle for the launcher and WebKit's
// helpers, and keeps each variable's earlier value in TWLAUNCHER_HOST_<name>: "+" and the value,
// or "-" when it was unset. Those must not reach other programs: the system's own would load the
// bundle's libraries. Outside a bundle there is nothing to put back. (Linux only.)
//
// Thread safety: pure functions; `host_environment()` reads the process environment, which
// nothing changes after start-up.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tw::platform {

inline constexpr char kHostValuePrefix[] = "TWLAUNCHER_HOST_";

// `env` ("NAME=value" entries) with each TWLAUNCHER_HOST_<NAME> applied to NAME (set to the
// kept value, or removed) and itself left out.
std::vector<std::string> host_environment(std::span<const std::string> env);

// The same for this process's environment.
std::vector<std::string> host_environment();

// What to change in this process's environment to get the host's: (name, value) to set, or
// (name, nothing) to remove; the TWLAUNCHER_HOST_ entries themselves included as removals.
std::vector<std::pair<std::string, std::optional<std::string>>> host_environment_changes();

}  // namespace tw::platform
