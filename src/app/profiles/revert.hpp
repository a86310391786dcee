// "Revert to last good": pins a profile to the versions of its last launch with a clean
// outcome and activates it, from the version cache alone (nothing is downloaded or deleted),
// and puts the replaced mod list back on "Undo revert" (possible until the next launch).
//
// Thread safety: task commands. Each holds the journal store's edit (its lock) from reading the
// journal to its last write, profile write included, and lets it go before activating; the
// profile write itself is serialised with every other profile writer by the profile store.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/json.hpp"

namespace tw::app {

struct SharedState;

inline constexpr char kNoLastGoodMessage[] = "No earlier good launch of this profile to go back to.";
inline constexpr char kNothingToUndoMessage[] = "Nothing to undo.";

// Result of a revert: {"profileId", "reverted": [lines], "notCached": [lines], "activation"}.
// Lines: "{name} {old} → {new}", "{name} removed", "{name} {version} added back";
// "{name} {version} is no longer in the cache" (that mod is left as it is).
// Errors: kNoLastGoodMessage (the session has no crashed launch with an earlier clean one),
// "Profile not found.", the library message, a journal or profile write's message, or
// "Activating the reverted profile failed (…)" (the pins stay; Undo still puts them back).
std::expected<Json, std::string> revert_to_last_good(SharedState& state, std::string_view dir_name);

// Puts back the mod list a revert replaced and activates the profile: {"profileId",
// "restored", "activation"}. Errors: kNothingToUndoMessage, "Profile not found.", a write's
// message, "Activating the restored profile failed (…)".
std::expected<Json, std::string> undo_revert(SharedState& state);

}  // namespace tw::app
