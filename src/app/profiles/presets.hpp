// Presets: a stored profile as a share code, a code's content compared with the installed mods
// (nothing written), and a code stored as a new profile. The codec itself is core's share_code.
//
// Thread safety: any thread; storing a preset goes through the profile store, whose writers
// are serialised by the state's profile lock.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/json.hpp"
#include "app/profiles/profiles_store.hpp"

namespace tw::app {

struct SharedState;

// What a code holds, split by whether each mod is installed (by upper-cased GUID, whatever
// the version). Every mod is in exactly one of `present` and `needsDownload`, with the code's
// own guid, name and version.
struct PresetPreview {
  std::string name;
  std::string description;
  std::vector<ProfileMod> mods;
  std::string extraParams;
  std::vector<ProfileMod> present;
  std::vector<ProfileMod> needsDownload;
  std::optional<uint64_t> estDownloadBytes;  // never estimated: always null
};

// {"name", "description", "mods", "extraParams", "present", "needsDownload",
//  "estDownloadBytes"}, in that order.
Json to_json(const PresetPreview& preview);

// The share code of the profile with exactly `profile_id`. Errors: kProfileNotFoundMessage,
// the codec's encoding message.
std::expected<std::string, std::string> share_code_of_profile(const SharedState& state, const std::string& profile_id);

// The PresetPreview of `code`. Error: the codec's decoding message.
std::expected<PresetPreview, std::string> preview_preset(const SharedState& state, const std::string& code);

// Stores the code's content as a new profile (fresh id, times now, appended) named `name`
// when it has characters other than white space (kept untrimmed), else the code's name. The
// code's launch parameters are kept only with `keep_params`; otherwise the profile has none.
// Returns the whole list. Errors: the codec's decoding message, the store's write message.
std::expected<std::vector<Profile>, std::string> store_preset(SharedState& state, const std::string& code,
                                                              const std::string& name, bool keep_params);

}  // namespace tw::app
