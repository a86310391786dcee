// This executable as the current user's handler of the join-link URL schemes ("reforger",
// "twlauncher"), and the configuration's record of it (protocolRegistered).
//
// Thread safety: any thread; the configuration lock is taken only after the registration work,
// briefly. Registrations are not serialised here (the commands run on the main thread).
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace tw::app {

struct SharedState;

// Registered and unregistered together, in this order.
inline const std::vector<std::string> kJoinLinkSchemes{"reforger", "twlauncher"};

// Errors: "Cannot resolve launcher path (<error>)" before anything is written, "Registry write
// blocked (<error>)" (what was written before stays; the flag is unchanged), the
// configuration's update and write errors.
std::expected<void, std::string> register_join_links(SharedState& state);

// Also succeeds when nothing was registered. Errors: "Cannot resolve launcher path (<error>)",
// "Registry delete blocked (<error>)" (the flag is unchanged), the configuration's errors.
std::expected<void, std::string> unregister_join_links(SharedState& state);

}  // namespace tw::app
