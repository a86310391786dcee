/*
 * Takes a profile back to the mod versions of an earlier good launch, and undoes that step. The
 * revert compares the profile's present list with the good launch's mods and builds a new list
 * plus the lines that report each change. It writes the undo record first and the profile second,
 * while the undo restores the profile first and clears the record second, so the record is there
 * whenever the profile may hold a reverted list. Both finish the journal edit before they
 * activate.
 */
#include "app/profiles/revert.hpp"

#include <map>
#include <set>

#include "app/profiles/activation.hpp"
#include "app/library/layout.hpp"
#include "app/launch/launch_journal.hpp"
#include "app/library/path_safety.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/shared_state.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;

// Both texts become folder names, so one that fails the component check counts as not cached and
// never reaches the path. An error from the directory check also gives false.
bool is_cached(const fs::path& cache, const std::string& upper_guid, const std::string& version) {
  if (!is_safe_path_component(upper_guid) || !is_safe_path_component(version)) return false;
  std::error_code ec;
  return fs::is_directory(layout::cached_version_dir(cache, upper_guid, version), ec);
}

std::vector<core::PinnedMod> to_pinned(const std::vector<ProfileMod>& mods) {
  std::vector<core::PinnedMod> out;
  for (const auto& m : mods) out.push_back({m.guid, m.name, m.version});
  return out;
}

// The inverse of to_pinned; a mod without a pinned version goes through both and comes back
// unpinned.
std::vector<ProfileMod> to_profile_mods(const std::vector<core::PinnedMod>& mods) {
  std::vector<ProfileMod> out;
  for (const auto& m : mods) out.push_back({m.guid, m.name, m.version});
  return out;
}

// Saves `mods` as the profile's list; the caller has checked the profile exists.
std::expected<void, std::string> save_mods(SharedState& state, Profile profile, std::vector<ProfileMod> mods) {
  profile.mods = std::move(mods);
  auto saved = state.profiles.upsert(std::move(profile));
  if (!saved) return std::unexpected(saved.error());
  return {};
}

}  // namespace

std::expected<Json, std::string> revert_to_last_good(SharedState& state, std::string_view dir_name) {
  auto edit = state.journal.edit();
  if (!edit) return std::unexpected(edit.error());
  core::LaunchJournal& journal = edit->journal();
  const auto found = find_last_good(journal, launch_outcomes(state, journal), dir_name);
  if (!found) return std::unexpected(kNoLastGoodMessage);
  // These references, and the map pointers below, point into journal.entries, so the entries must
  // not change while they are in use; none is used after finish.
  const auto& crashed = journal.entries[found->crashed];
  const auto& good = journal.entries[found->good];

  auto profile = find_profile(state.profiles.load(), *crashed.profileId);
  if (!profile) return std::unexpected(kProfileNotFoundMessage);
  const auto library = layout::library_root(state.config.snapshot());
  if (!library) return std::unexpected(kNoLibraryMessage);
  const fs::path cache = layout::version_cache_dir(*library);

  // Keyed by upper-cased GUID because the profile and the journal may differ in letter case. For a
  // repeated GUID, emplace keeps the first entry.
  std::map<std::string, const core::JournalMod*> good_mods, crashed_mods;
  for (const auto& m : good.mods) good_mods.emplace(core::ascii_upper(m.guid), &m);
  for (const auto& m : crashed.mods) crashed_mods.emplace(core::ascii_upper(m.guid), &m);

  Json reverted = Json::array(), not_cached = Json::array();
  std::vector<ProfileMod> mods;
  std::set<std::string> handled;
  // Walking the profile's own list keeps the user's order, which activation follows.
  for (const auto& mod : profile->mods) {
    const std::string key = core::ascii_upper(mod.guid);
    const auto g = good_mods.find(key);
    if (g == good_mods.end()) {
      // Added since the good launch: it goes; a mod neither launch linked stays as it is.
      if (crashed_mods.contains(key)) {
        reverted.push_back(mod.name + " removed");
      } else {
        mods.push_back(mod);
      }
      continue;
    }
    // Marked before the version is looked at, so a mod whose old version is gone from the cache is
    // kept once and not treated as removed in the second loop.
    handled.insert(key);
    const std::string& want = g->second->version;
    // An empty recorded version gives nothing to pin to. An unpinned mod never equals `want`, so
    // it goes on to the cache check and can become pinned.
    if (want.empty() || mod.version == want) {
      mods.push_back(mod);
    } else if (!is_cached(cache, key, want)) {
      not_cached.push_back(mod.name + " " + want + " is no longer in the cache");
      mods.push_back(mod);
    } else {
      // The version the crashed launch recorded comes before the pin, since an unpinned mod has
      // none to show: crashed with 1.3.0 and good with 1.2.0 reads "1.3.0 → 1.2.0".
      const auto was = crashed_mods.find(key);
      const std::string from = was != crashed_mods.end() ? was->second->version : mod.version.value_or("");
      reverted.push_back(mod.name + " " + from + " \xE2\x86\x92 " + want);
      mods.push_back({mod.guid, mod.name, want});
    }
  }
  // Removed since the good launch: back in, pinned, when the cache still has that version.
  for (const auto& m : good.mods) {
    const std::string key = core::ascii_upper(m.guid);
    if (handled.contains(key)) continue;
    // A mod without a recorded version is reported here too, as it cannot be pinned.
    if (m.version.empty() || !is_cached(cache, key, m.version)) {
      not_cached.push_back(m.name + " " + m.version + " is no longer in the cache");
      continue;
    }
    reverted.push_back(m.name + " " + m.version + " added back");
    mods.push_back({m.guid, m.name, m.version});
  }

  // With nothing to change, neither file is written and an earlier undo record stays, but the
  // profile is still activated.
  if (!reverted.empty()) {
    // The undo record is written before the profile changes, so no pins are ever lost unseen.
    journal.undo = core::RevertUndo{profile->id, good.at, to_pinned(profile->mods)};
    if (auto written = edit->write(); !written) return std::unexpected(written.error());
    if (auto saved = save_mods(state, *profile, std::move(mods)); !saved) return std::unexpected(saved.error());
  }
  edit->finish();

  auto activation = activate_profile(state, profile->id);
  if (!activation) return std::unexpected("Activating the reverted profile failed (" + activation.error() + ")");
  Json out = Json::object();
  out["profileId"] = profile->id;
  out["reverted"] = std::move(reverted);
  out["notCached"] = std::move(not_cached);
  out["activation"] = to_json(*activation);
  return out;
}

std::expected<Json, std::string> undo_revert(SharedState& state) {
  auto edit = state.journal.edit();
  if (!edit) return std::unexpected(edit.error());
  core::LaunchJournal& journal = edit->journal();
  if (!journal.undo) return std::unexpected(kNothingToUndoMessage);
  // A copy, because the reset below destroys the journal's record while its id and mod count are
  // still needed for the result.
  const core::RevertUndo undo = *journal.undo;
  auto profile = find_profile(state.profiles.load(), undo.profileId);
  if (!profile) return std::unexpected(kProfileNotFoundMessage);

  // If this save fails, the record has not been cleared and the undo can be tried again.
  if (auto saved = save_mods(state, *profile, to_profile_mods(undo.previous)); !saved) {
    return std::unexpected(saved.error());
  }
  journal.undo.reset();
  if (auto written = edit->write(); !written) return std::unexpected(written.error());
  edit->finish();

  // A failure from here on leaves the restored list in place with the undo record already used up.
  auto activation = activate_profile(state, undo.profileId);
  if (!activation) return std::unexpected("Activating the restored profile failed (" + activation.error() + ")");
  Json out = Json::object();
  out["profileId"] = undo.profileId;
  out["restored"] = undo.previous.size();
  out["activation"] = to_json(*activation);
  return out;
}

}  // namespace tw::app
