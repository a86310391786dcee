#include "commands/profiles.hpp"

#include "app/shared_state.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::commands {

std::vector<app::Profile> get_profiles(app::SharedState& state) { return state.profiles.load(); }

std::expected<std::vector<app::Profile>, std::string> save_profile(app::SharedState& state,
                                                                   const SaveProfileArgs& args) {
  return state.profiles.upsert(args.profile);
}

std::expected<std::vector<app::Profile>, std::string> delete_profile(app::SharedState& state,
                                                                     const ProfileIdArgs& args) {
  TW_TRY(auto remaining, state.profiles.remove(args.id));
  // The configuration follows every successful delete; its failures (a poisoned lock
  // included) do not undo the delete and are not reported.
  if (state.config.update([&](app::AppConfig& c) {
        if (c.activeProfileId == args.id) c.activeProfileId.reset();
      })) {
    (void)state.config.write();
  }
  return remaining;
}

std::expected<app::ActivationReport, std::string> activate_profile(app::SharedState& state,
                                                                   const ProfileIdArgs& args) {
  return app::activate_profile(state, args.id);
}

void register_profiles(bridge::CommandTable& table) {
  using bridge::arg;
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("get_profiles", RunsOn::MainThread, get_profiles);
  table.add("save_profile", RunsOn::MainThread,
            {arg("profile", ArgKind::Object, &SaveProfileArgs::profile, app::profile_from_json)}, save_profile);
  table.add("delete_profile", RunsOn::MainThread, {arg("id", ArgKind::String, &ProfileIdArgs::id)}, delete_profile);
  table.add("activate_profile", RunsOn::Task, {arg("id", ArgKind::String, &ProfileIdArgs::id)}, activate_profile);
}

}  // namespace tw::commands
