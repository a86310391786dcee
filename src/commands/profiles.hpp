// The profile commands: get_profiles, save_profile and delete_profile (the store in
// app/profiles/profiles_store.hpp) and activate_profile (app/profiles/activation.hpp).
//
// Thread safety: the three store commands run on the main thread; each change is one
// read-change-write under the profile store's lock, so it never interleaves with a task's
// (a share code applied, a revert); activate_profile runs on a task thread and only reads the
// profile file.
#pragma once

#include <string>

#include "bridge/command_table.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

// Every stored profile (an empty array when the file is missing or damaged). Never fails.
bridge::CommandResult get_profiles(app::SharedState& state);

// `profile` is a Profile record the bridge has already checked. Inserts or replaces it (see
// app::ProfileStore::upsert) and returns the whole list, or the store's write message.
bridge::CommandResult save_profile(app::SharedState& state, const Json& profile);

// Removes every profile with exactly `id`, writes the list, then clears `activeProfileId` when
// it named `id` and writes the configuration (a failure of that write is ignored). Returns the
// remaining list, or the store's write message (the configuration is then left alone).
bridge::CommandResult delete_profile(app::SharedState& state, const std::string& id);

// Activates the profile with exactly `id` (see app::activate_profile) and returns its
// ActivationReport, or one of the activation's messages. Runs as a task.
bridge::CommandResult activate_profile(app::SharedState& state, const std::string& id);

void register_profiles(bridge::CommandTable& table);

}  // namespace tw::commands
