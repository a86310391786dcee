#include "commands/profiles.hpp"

#include "app/profiles/activation.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

bridge::CommandResult get_profiles(app::SharedState& state) { return app::to_json(state.profiles.load()); }

bridge::CommandResult save_profile(app::SharedState& state, const Json& profile) {
  auto record = app::profile_from_json(profile);
  if (!record) return std::unexpected(record.error());
  auto saved = state.profiles.upsert(std::move(*record));
  if (!saved) return std::unexpected(saved.error());
  return app::to_json(*saved);
}

bridge::CommandResult delete_profile(app::SharedState& state, const std::string& id) {
  auto remaining = state.profiles.remove(id);
  if (!remaining) return std::unexpected(remaining.error());
  // The configuration follows every successful delete; its failures (a poisoned lock
  // included) do not undo the delete and are not reported.
  if (state.config.update([&](app::AppConfig& c) {
        if (c.activeProfileId == id) c.activeProfileId.reset();
      })) {
    (void)state.config.write();
  }
  return app::to_json(*remaining);
}

bridge::CommandResult activate_profile(app::SharedState& state, const std::string& id) {
  auto report = app::activate_profile(state, id);
  if (!report) return std::unexpected(report.error());
  return app::to_json(*report);
}

void register_profiles(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("get_profiles", RunsOn::MainThread, {},
            [](app::SharedState& state, const bridge::Args&) { return get_profiles(state); });
  table.add("save_profile", RunsOn::MainThread,
            {{"profile", ArgKind::Object,
              [](const Json& value) -> std::expected<void, std::string> {
                if (auto p = app::profile_from_json(value); !p) return std::unexpected(p.error());
                return {};
              }}},
            [](app::SharedState& state, const bridge::Args& args) { return save_profile(state, args["profile"]); });
  table.add("delete_profile", RunsOn::MainThread, {{"id", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return delete_profile(state, args.string("id")); });
  table.add("activate_profile", RunsOn::Task, {{"id", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return activate_profile(state, args.string("id")); });
}

}  // namespace tw::commands
