// The Steam library commands: steam_shortcuts (what is added), add_to_steam, remove_from_steam
// and restart_steam_and_add (app/steam/profile_shortcuts.hpp). The argument `id` names a
// profile; an empty id means the launcher's own entry.
#include "app/shared_state.hpp"
#include "app/steam/profile_shortcuts.hpp"
#include "commands/register_all.hpp"

namespace tw::commands {
namespace {

bridge::CommandResult change(std::expected<app::ShortcutChange, std::string> changed) {
  if (!changed) return std::unexpected(std::move(changed.error()));
  return app::to_json(*changed);
}

}  // namespace

void register_steam_shortcuts(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("steam_shortcuts", RunsOn::Task, {}, [](app::SharedState& state, const bridge::Args&) -> bridge::CommandResult {
    auto status = app::shortcuts_status(*state.platform);
    if (!status) return std::unexpected(status.error());
    return app::to_json(*status);
  });
  table.add("add_to_steam", RunsOn::Task, {{"id", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return change(app::add_profile_shortcut(state, args.string("id"))); });
  table.add("remove_from_steam", RunsOn::Task, {{"id", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return change(app::remove_profile_shortcut(state, args.string("id"))); });
  table.add("restart_steam_and_add", RunsOn::Task, {{"id", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return change(app::restart_steam_and_add_shortcut(state, args.string("id"))); });
}

}  // namespace tw::commands
