// The Steam library commands: steam_shortcuts (what is added), add_to_steam, remove_from_steam
// and restart_steam_and_add. The argument `id` names a profile; an empty id means the
// launcher's own entry. They run as tasks, one at a time (SharedState::shortcuts_mutex).
#include <mutex>

#include "app/profiles/activation.hpp"
#include "app/steam/library_shortcuts.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/shared_state.hpp"
#include "app/steam/steam_executable.hpp"
#include "app/steam/steam_restart.hpp"
#include "commands/register_all.hpp"

namespace tw::commands {
namespace {

std::expected<app::ShortcutSubject, std::string> subject_of(app::SharedState& state, const std::string& id) {
  if (id.empty()) return app::ShortcutSubject{};
  if (!app::is_shortcut_safe_profile_id(id)) {
    return std::unexpected("Profile id \"" + id + "\" cannot stand in a Steam shortcut (letters, digits, \"-\" and \"_\" only)");
  }
  auto profile = app::find_profile(app::load_profiles(state), id);
  if (!profile) return std::unexpected(std::string(app::kProfileNotFoundMessage));
  return app::ShortcutSubject{id, profile->name};
}

bridge::CommandResult add(app::SharedState& state, const std::string& id) {
  auto subject = subject_of(state, id);
  if (!subject) return std::unexpected(subject.error());
  std::lock_guard lock(state.shortcuts_mutex);
  auto changed = app::add_steam_shortcut(*state.platform, *app::make_shortcut_art_painter(), *subject);
  if (!changed) return std::unexpected(changed.error());
  return app::to_json(*changed);
}

bridge::CommandResult remove(app::SharedState& state, const std::string& id) {
  // Removing needs no stored profile: a deleted profile's entry must still be able to go.
  if (!id.empty() && !app::is_shortcut_safe_profile_id(id)) return std::unexpected(subject_of(state, id).error());
  std::lock_guard lock(state.shortcuts_mutex);
  auto changed = app::remove_steam_shortcut(*state.platform, app::ShortcutSubject{id, {}});
  if (!changed) return std::unexpected(changed.error());
  return app::to_json(*changed);
}

bridge::CommandResult restart_and_add(app::SharedState& state, const std::string& id) {
  auto subject = subject_of(state, id);
  if (!subject) return std::unexpected(subject.error());
  const auto steam_exe = app::steam_executable(state.config.snapshot(), state.steam);
  if (!steam_exe) return std::unexpected(steam_exe.error());
  std::lock_guard lock(state.shortcuts_mutex);
  std::vector<std::string> warnings;
  app::ShortcutChange change;
  auto done = app::with_steam_closed(
      *state.platform, *steam_exe,
      [&]() -> std::expected<void, std::string> {
        auto changed = app::add_steam_shortcut(*state.platform, *app::make_shortcut_art_painter(), *subject);
        if (!changed) return std::unexpected(changed.error());
        change = std::move(*changed);
        return {};
      },
      warnings);
  if (!done) return std::unexpected(done.error());
  change.warnings.insert(change.warnings.end(), warnings.begin(), warnings.end());
  return app::to_json(change);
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
            [](app::SharedState& state, const bridge::Args& args) { return add(state, args.string("id")); });
  table.add("remove_from_steam", RunsOn::Task, {{"id", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return remove(state, args.string("id")); });
  table.add("restart_steam_and_add", RunsOn::Task, {{"id", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return restart_and_add(state, args.string("id")); });
}

}  // namespace tw::commands
