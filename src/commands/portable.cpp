/*
 * Passes both commands on to the desktop integration, which holds the logic; only the wanted menu
 * state is unpacked here.
 */
#include "commands/portable.hpp"

#include "app/config/desktop_integration.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {
namespace {

struct MenuEntryArgs {
  // The default only gives the member a defined value until the argument fills it.
  bool installed = false;
};

}  // namespace

void register_portable(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("portable_status", RunsOn::MainThread,
            [](app::SharedState& state) { return app::portable_status(state); });
  // Carries the wanted end state, not a toggle.
  table.add("set_portable_menu_entry", RunsOn::MainThread,
            {bridge::arg("installed", ArgKind::Boolean, &MenuEntryArgs::installed)},
            [](app::SharedState& state, const MenuEntryArgs& args) {
              return app::set_portable_menu_entry(state, args.installed);
            });
}

}  // namespace tw::commands
