// The preset commands: export_preset (a stored profile as a share code), import_preset (a
// code's content compared with the installed mods, nothing written) and apply_preset (a
// code stored as a new profile). The codec itself is tw::core's share_code.
//
// Thread safety: export_preset runs on the main thread; import_preset and apply_preset (whose
// decoding may take a while) run as tasks, apply_preset's write serialised with the other
// writers of the profile file by the profile store's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/profiles/profiles_store.hpp"
#include "bridge/command_table.hpp"

namespace tw::commands {

// What a code holds, split by whether each mod is installed (by upper-cased GUID, whatever
// the version). Every mod is in exactly one of `present` and `needsDownload`, with the code's
// own guid, name and version.
struct PresetPreview {
  std::string name;
  std::string description;
  std::vector<app::ProfileMod> mods;
  std::string extraParams;
  std::vector<app::ProfileMod> present;
  std::vector<app::ProfileMod> needsDownload;
  std::optional<uint64_t> estDownloadBytes;  // never estimated: always null
};

// {"name", "description", "mods", "extraParams", "present", "needsDownload",
//  "estDownloadBytes"}, in that order.
Json to_json(const PresetPreview& preview);

// The share code of the profile with exactly `profileId`. Errors: "Profile not found.", the
// codec's encoding message.
bridge::CommandResult export_preset(app::SharedState& state, const std::string& profileId);

// The PresetPreview of `code`. Error: the codec's decoding message.
bridge::CommandResult import_preset(app::SharedState& state, const std::string& code);

// Stores the code's content as a new profile (fresh id, times now, appended) named `name`
// when it has characters other than white space (kept untrimmed), else the code's name. The
// code's launch parameters are kept only with `keep_params`; otherwise the profile has none.
// Returns the whole list. Errors: the codec's decoding message, the store's write message.
bridge::CommandResult apply_preset(app::SharedState& state, const std::string& code, const std::string& name,
                                   bool keep_params);

void register_presets(bridge::CommandTable& table);

}  // namespace tw::commands
