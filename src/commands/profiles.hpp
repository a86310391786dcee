// The profile commands: get_profiles, save_profile and delete_profile (the store in
// app/profiles/profiles_store.hpp) and activate_profile (app/profiles/activation.hpp).
//
// Thread safety: the three store commands run on the main thread; each change is one
// read-change-write under the profile store's lock, so it never interleaves with a task's
// (a share code applied, a revert); activate_profile runs on a task thread and only reads the
// profile file.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/profiles/activation.hpp"
#include "app/profiles/profiles_store.hpp"
#include "bridge/command_table.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

// Every stored profile (an empty list when the file is missing or damaged). Never fails.
std::vector<app::Profile> get_profiles(app::SharedState& state);

// The arguments of save_profile: a Profile record the bridge has already read.
struct SaveProfileArgs {
  app::Profile profile;
};

// Inserts or replaces `args.profile` (see app::ProfileStore::upsert) and returns the whole list, or
// the store's write message.
std::expected<std::vector<app::Profile>, std::string> save_profile(app::SharedState& state,
                                                                   const SaveProfileArgs& args);

// The arguments of delete_profile and activate_profile.
struct ProfileIdArgs {
  std::string id;
};

// Removes every profile with exactly `id`, writes the list, then clears `activeProfileId` when
// it named `id` and writes the configuration (a failure of that write is ignored). Returns the
// remaining list, or the store's write message (the configuration is then left alone).
std::expected<std::vector<app::Profile>, std::string> delete_profile(app::SharedState& state,
                                                                     const ProfileIdArgs& args);

// Activates the profile with exactly `id` (see app::activate_profile) and returns its
// ActivationReport, or one of the activation's messages. Runs as a task.
std::expected<app::ActivationReport, std::string> activate_profile(app::SharedState& state,
                                                                   const ProfileIdArgs& args);

void register_profiles(bridge::CommandTable& table);

}  // namespace tw::commands
