// The Steam library commands: steam_shortcuts (what is added), add_to_steam, remove_from_steam
// and restart_steam_and_add. The argument `id` names a profile; an empty id means the
// launcher's own entry. They run as tasks, one at a time (SharedState::shortcuts_mutex).
#include <mutex>

#include "app/profiles/activation.hpp"
#include "app/steam/library_shortcuts.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/shared_state.hpp"
#include "app/steam/steam_restart.hpp"
#include "commands/launch.hpp"
#include "commands/register_all.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::commands {
namespace {

// The profile a shortcut starts; empty for the launcher's own shortcut.
struct ShortcutArgs {
  std::string id;
};

std::expected<app::ShortcutSubject, std::string> subject_of(app::SharedState& state, const std::string& id) {
  if (id.empty()) return app::ShortcutSubject{};
  if (!app::is_shortcut_safe_profile_id(id)) {
    return std::unexpected("Profile id \"" + id + "\" cannot stand in a Steam shortcut (letters, digits, \"-\" and \"_\" only)");
  }
  auto profile = app::find_profile(app::load_profiles(state), id);
  if (!profile) return std::unexpected(std::string(app::kProfileNotFoundMessage));
  return app::ShortcutSubject{id, profile->name};
}

std::expected<app::ShortcutChange, std::string> add(app::SharedState& state, const std::string& id) {
  TW_TRY(const auto subject, subject_of(state, id));
  std::lock_guard lock(state.shortcuts_mutex);
  return app::add_steam_shortcut(*state.platform, *app::make_shortcut_art_painter(), subject);
}

std::expected<app::ShortcutChange, std::string> remove(app::SharedState& state, const std::string& id) {
  // Removing needs no stored profile: a deleted profile's entry must still be able to go.
  if (!id.empty() && !app::is_shortcut_safe_profile_id(id)) return std::unexpected(subject_of(state, id).error());
  std::lock_guard lock(state.shortcuts_mutex);
  return app::remove_steam_shortcut(*state.platform, app::ShortcutSubject{id, {}});
}

std::expected<app::ShortcutChange, std::string> restart_and_add(app::SharedState& state, const std::string& id) {
  TW_TRY(const auto subject, subject_of(state, id));
  std::string steam_exe;
  if (const auto config = state.config.snapshot(); config.steamExe) {
    steam_exe = *config.steamExe;
  } else if (const auto detected = state.steam.get()) {
    steam_exe = detected->steamExe;
  } else {
    return std::unexpected(std::string(kSteamNotDetectedMessage));
  }
  std::lock_guard lock(state.shortcuts_mutex);
  std::vector<std::string> warnings;
  app::ShortcutChange change;
  auto done = app::with_steam_closed(
      *state.platform, steam_exe,
      [&]() -> std::expected<void, std::string> {
        TW_TRY(change, app::add_steam_shortcut(*state.platform, *app::make_shortcut_art_painter(), subject));
        return {};
      },
      warnings);
  if (!done) return std::unexpected(done.error());
  change.warnings.insert(change.warnings.end(), warnings.begin(), warnings.end());
  return change;
}

}  // namespace

void register_steam_shortcuts(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("steam_shortcuts", RunsOn::Task,
            [](app::SharedState& state) { return app::shortcuts_status(*state.platform); });
  using bridge::arg;
  table.add("add_to_steam", RunsOn::Task, {arg("id", ArgKind::String, &ShortcutArgs::id)},
            [](app::SharedState& state, const ShortcutArgs& args) { return add(state, args.id); });
  table.add("remove_from_steam", RunsOn::Task, {arg("id", ArgKind::String, &ShortcutArgs::id)},
            [](app::SharedState& state, const ShortcutArgs& args) { return remove(state, args.id); });
  table.add("restart_steam_and_add", RunsOn::Task, {arg("id", ArgKind::String, &ShortcutArgs::id)},
            [](app::SharedState& state, const ShortcutArgs& args) { return restart_and_add(state, args.id); });
}

}  // namespace tw::commands
