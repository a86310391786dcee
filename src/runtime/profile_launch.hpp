// Starting a profile from outside the window: `twlauncher --launch-profile <id>`, the command
// line of the launcher's shortcuts in Steam's library. The profile is activated and the game
// started through Steam by the functions of the two commands the page's Play without a server
// sends (activate_profile, then launch_game with only the profile), so the journal and the
// launch event follow as they do for the page.
//
// Thread safety: may be called from any thread; `done` is called once, on a task thread or the
// caller's.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/json.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::runtime {

inline constexpr char kProfileLaunchFailedEvent[] = "profile-launch-failed";

// The id that follows "--launch-profile" (or "--launch-profile=<id>") in a command line, or
// nothing when the flag is absent. A flag with nothing after it gives an empty id.
std::optional<std::string> launch_profile_argument(std::span<const std::string> args);

// Activates the stored profile `id` and launches the game with it. Errors: "Cannot start the
// profile \"{id}\": it is not a profile id" (not a safe id), "…: no stored profile has this id",
// the activation's error, or Steam's refusal, each after "Cannot start the profile \"{id}\": ".
// The work runs on one task of `state.tasks`.
void launch_profile(app::SharedState& state, const std::string& id,
                    std::function<void(std::expected<void, std::string>)> done);

// The whole launch in a process without a window: a runtime of its own on `platform` (no
// events, no updater), launch_profile, and every task ended before it returns.
std::expected<void, std::string> launch_profile_without_window(std::unique_ptr<platform::Platform> platform,
                                                               const std::string& id);

// {"id", "message"}: the payload of kProfileLaunchFailedEvent.
Json profile_launch_failure(const std::string& id, const std::string& message);

}  // namespace tw::runtime
