/*
 * Turns a profile id into a shortcut subject and runs the library change for it under
 * state.shortcuts_mutex. The id is checked before the lock is taken, so a bad one fails at once
 * instead of waiting for a change in progress.
 */
#include "app/steam/profile_shortcuts.hpp"

#include <mutex>
#include <vector>

#include "app/profiles/activation.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/shared_state.hpp"
#include "app/steam/shortcut_art.hpp"
#include "app/steam/steam_client.hpp"
#include "app/steam/steam_restart.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::app {
namespace {

// The id's characters are checked before the store is asked, so even a stored profile is refused
// when its id could not stand in launch options.
std::expected<ShortcutSubject, std::string> subject_of(SharedState& state, const std::string& id) {
  if (id.empty()) return ShortcutSubject{};
  if (!is_shortcut_safe_profile_id(id)) {
    return std::unexpected("Profile id \"" + id + "\" cannot stand in a Steam shortcut (letters, digits, \"-\" and \"_\" only)");
  }
  auto profile = find_profile(state.profiles.load(), id);
  if (!profile) return std::unexpected(std::string(kProfileNotFoundMessage));
  return ShortcutSubject{id, profile->name};
}

}  // namespace

std::expected<ShortcutChange, std::string> add_profile_shortcut(SharedState& state, const std::string& id) {
  TW_TRY(const ShortcutSubject subject, subject_of(state, id));
  std::lock_guard lock(state.shortcuts_mutex);
  return add_steam_shortcut(*state.platform, *make_shortcut_art_painter(), subject);
}

std::expected<ShortcutChange, std::string> remove_profile_shortcut(SharedState& state, const std::string& id) {
  // Removing needs no stored profile: a deleted profile's entry must still be able to go.
  if (!id.empty() && !is_shortcut_safe_profile_id(id)) return std::unexpected(subject_of(state, id).error());
  std::lock_guard lock(state.shortcuts_mutex);
  // The name can stay empty because the matcher uses only the id.
  return remove_steam_shortcut(*state.platform, ShortcutSubject{id, {}});
}

std::expected<ShortcutChange, std::string> restart_steam_and_add_shortcut(SharedState& state, const std::string& id) {
  TW_TRY(const ShortcutSubject subject, subject_of(state, id));
  // Looked up before Steam is closed, so a failure here leaves the client running.
  TW_TRY(const std::string steam_exe, steam_executable(state.config.snapshot(), state.steam));
  std::lock_guard lock(state.shortcuts_mutex);
  std::vector<std::string> warnings;
  ShortcutChange change;
  auto done = with_steam_closed(
      *state.platform, steam_exe,
      [&]() -> std::expected<void, std::string> {
        // The callback itself returns no value, so the result leaves through the captured change.
        TW_TRY(change, add_steam_shortcut(*state.platform, *make_shortcut_art_painter(), subject));
        return {};
      },
      warnings);
  if (!done) return std::unexpected(done.error());
  change.warnings.insert(change.warnings.end(), warnings.begin(), warnings.end());
  return change;
}

}  // namespace tw::app
