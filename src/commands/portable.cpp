#include "commands/portable.hpp"

#include "app/shared_state.hpp"

namespace tw::commands {
namespace {

Json status(const app::SharedState& state) {
  const auto bundle = state.platform->portable_bundle();
  return Json{{"bundle", bundle ? Json(state.platform->display_path(*bundle)) : Json(nullptr)},
              {"menuEntry", bundle && state.platform->has_menu_entry()}};
}

struct MenuEntryArgs {
  bool installed = false;
};

bridge::CommandResult set_menu_entry(app::SharedState& state, const MenuEntryArgs& args) {
  const auto bundle = state.platform->portable_bundle();
  if (!bundle) return std::unexpected(std::string("Not running from the portable bundle."));
  auto done = args.installed ? state.platform->install_menu_entry(*bundle) : state.platform->remove_menu_entry();
  if (!done) return std::unexpected("Cannot change the applications menu (" + done.error() + ")");
  return status(state);
}

}  // namespace

void register_portable(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("portable_status", RunsOn::MainThread, status);
  table.add("set_portable_menu_entry", RunsOn::MainThread,
            {bridge::arg("installed", ArgKind::Boolean, &MenuEntryArgs::installed)}, set_menu_entry);
}

}  // namespace tw::commands
