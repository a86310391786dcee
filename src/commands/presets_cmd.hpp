// The preset commands: export_preset, import_preset and apply_preset (app/profiles/presets.hpp).
//
// Thread safety: export_preset runs on the main thread; import_preset and apply_preset (whose
// decoding may take a while) run as tasks, apply_preset's write serialised with the other
// writers of the profile file by the profile store's lock.
#pragma once

#include <string>

#include "app/profiles/presets.hpp"
#include "bridge/command_table.hpp"

namespace tw::commands {

// The share code of the profile with exactly `profileId` (app::share_code_of_profile), or its errors.
std::expected<std::string, std::string> export_preset(app::SharedState& state, const std::string& profileId);

// The app::PresetPreview of `code`, or the codec's decoding message.
std::expected<app::PresetPreview, std::string> import_preset(app::SharedState& state, const std::string& code);

// Stores the code's content as a new profile (app::store_preset): the whole list, or its errors.
std::expected<std::vector<app::Profile>, std::string> apply_preset(app::SharedState& state, const std::string& code,
                                                                   const std::string& name, bool keep_params);

void register_presets(bridge::CommandTable& table);

}  // namespace tw::commands
