// The Steam library commands: steam_shortcuts (what is added), add_to_steam, remove_from_steam
// and restart_steam_and_add (app/steam/profile_shortcuts.hpp). The argument `id` names a
// profile; an empty id means the launcher's own entry.
#include "app/shared_state.hpp"
#include "app/steam/profile_shortcuts.hpp"
#include "commands/register_all.hpp"

namespace tw::commands {
namespace {

// The profile a shortcut starts; empty for the launcher's own shortcut.
struct ShortcutArgs {
  std::string id;
};

}  // namespace

void register_steam_shortcuts(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  using bridge::arg;
  table.add("steam_shortcuts", RunsOn::Task,
            [](app::SharedState& state) { return app::shortcuts_status(*state.platform); });
  table.add("add_to_steam", RunsOn::Task, {arg("id", ArgKind::String, &ShortcutArgs::id)},
            [](app::SharedState& state, const ShortcutArgs& args) { return app::add_profile_shortcut(state, args.id); });
  table.add("remove_from_steam", RunsOn::Task, {arg("id", ArgKind::String, &ShortcutArgs::id)},
            [](app::SharedState& state, const ShortcutArgs& args) {
              return app::remove_profile_shortcut(state, args.id);
            });
  table.add("restart_steam_and_add", RunsOn::Task, {arg("id", ArgKind::String, &ShortcutArgs::id)},
            [](app::SharedState& state, const ShortcutArgs& args) {
              return app::restart_steam_and_add_shortcut(state, args.id);
            });
}

}  // namespace tw::commands
