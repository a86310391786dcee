// The game's per-addon settings file ("m_bIsEnabled", "m_bIsFavorite", …) in the player's
// profile, edited in place: normalised (sorted keys, two-space indentation, missing keys added)
// and replaced through "<name>.json.tmp", so the game's file is never half written.
//
// Thread safety: any thread. Edits of different addons are independent; two edits of the same
// addon at once share the temporary file and are not serialised here.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace tw::app {

struct SharedState;

inline constexpr char kNoUserProfileMessage[] = "No Reforger user profile found — start the game once first.";
inline constexpr char kSettingsUnchangedMessage[] = "Settings file left unchanged (";

// Sets "m_bIsEnabled" / "m_bIsFavorite" of one addon (absent = unchanged). A GUID that could
// name another file is refused. A file that is not JSON starts over from the defaults; one that
// is JSON but cannot be edited safely (not an object, nested deeper than the reader allows, a
// repeated key) is refused with kSettingsUnchangedMessage + reason + ")" and left as it is.
// Other errors: "Invalid mod GUID: {guid}", kNoUserProfileMessage, "Cannot create workshop dir
// ({error})", "Serialize failed ({error})", "Write failed ({error})", "Replace failed ({error})".
std::expected<void, std::string> set_addon_user_state(SharedState& state, const std::string& guid,
                                                      std::optional<bool> enabled, std::optional<bool> favorite);

}  // namespace tw::app
