#include "app/profiles/activation.hpp"

#include <map>
#include <set>

#include "app/library/inventory.hpp"
#include "app/library/layout.hpp"
#include "app/io/size_text.hpp"
#include "app/library/path_safety.hpp"
#include "app/shared_state.hpp"
#include "app/library/version_cache.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;

bool is_ascii_word_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

fs::path made_absolute(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::absolute(p, ec);
  return ec ? p : out;
}

struct LinkPlan {
  fs::path target;
  std::string name;
};

// Where the link of `mod` points (made absolute, as links store it) and what it is called;
// nothing when the mod is neither cached in its pinned version nor installed.
std::optional<LinkPlan> plan_link(const ProfileMod& mod, const InstalledMods& installed, const fs::path& cache) {
  const std::string key = upper_guid(mod.guid);
  const auto entry = installed.find(key);
  // A pin names a cache folder only when both parts are one plain name each; anything else
  // cannot be a cached version and falls back to the installed one.
  if (mod.version && is_safe_path_component(key) && is_safe_path_component(*mod.version)) {
    const fs::path cached = layout::cached_version_dir(cache, key, *mod.version);
    std::error_code ec;
    if (fs::is_directory(cached, ec)) {
      return LinkPlan{made_absolute(cached),
                      entry != installed.end() ? entry->second.dir_name : fallback_link_name(mod.name, key)};
    }
  }
  if (entry != installed.end()) return LinkPlan{made_absolute(entry->second.dir), entry->second.dir_name};
  return std::nullopt;
}

// Empties P of links, except those that already are exactly what the first mod claiming their
// name needs: removing and remaking those would give the same folder at a far higher cost (each
// removal frees a block, which some file systems discard at once). Returns the names kept.
// Only links and empty folders are removed: P holds nothing else of ours, so a file or a folder
// with content there is the player's and stays. Errors are not reported.
std::set<std::string> empty_profile_dir(const platform::OwnFolder& dir, const std::vector<std::optional<LinkPlan>>& plans) {
  std::map<std::string, fs::path> claimed;  // link name -> target of its first claimer
  for (const auto& plan : plans) {
    if (plan) claimed.emplace(plan->name, plan->target);
  }
  std::set<std::string> kept;
  const auto entries = dir.entries();
  if (!entries) return kept;
  for (const platform::DirEntry& entry : *entries) {
    const fs::path name = entry.path.filename();
    const auto claim = claimed.find(core::path_text(name));
    if (claim != claimed.end() && dir.link_target(name) == claim->second) {
      kept.insert(claim->first);
    } else {
      (void)dir.remove_link(name);
    }
  }
  return kept;
}

// Step through the mods in order: missing ones are listed, the others linked under their name.
void make_links(const platform::OwnFolder& dir, const Profile& profile, const std::vector<std::optional<LinkPlan>>& plans,
                const std::set<std::string>& kept, ActivationReport& report) {
  std::set<std::string> filled;  // link names this activation has filled
  for (size_t i = 0; i < plans.size(); ++i) {
    const ProfileMod& mod = profile.mods[i];
    const auto& plan = plans[i];
    if (!plan) {
      report.missing.push_back(mod);
      continue;
    }
    if (!is_safe_path_component(plan->name)) {
      report.warnings.push_back("Link failed for " + mod.name + " (\"" + plan->name + "\" is not a safe link name)");
      continue;
    }
    const fs::path link = core::path_from_utf8(plan->name);
    if (!filled.contains(plan->name)) {
      if (kept.contains(plan->name)) {
        filled.insert(plan->name);
        ++report.linked;
        continue;
      }
      (void)dir.remove_link(link);
    }
    // A name this activation already filled stays as it is, so a second mod fails on it.
    if (auto linked = dir.make_dir_link(plan->target, link); !linked) {
      report.warnings.push_back("Link failed for " + mod.name + " (" + linked.error() + ")");
      continue;
    }
    filled.insert(plan->name);
    ++report.linked;
  }
}

// Opens <library>/profiles/<id>/addons, making what is missing. The library folder is the
// player's choice and may be reached through a link; the folders below it are the launcher's
// own and are never entered through one, so that a link planted there cannot turn the emptying
// of the profile folder on another folder.
std::expected<std::unique_ptr<platform::OwnFolder>, std::string> open_profile_dir(const platform::Platform& platform,
                                                                                 const fs::path& library,
                                                                                 const std::string& id) {
  std::error_code ec;
  fs::create_directories(library, ec);  // a failure shows in the open below, with its reason
  auto dir = platform.open_own_folder(library);
  for (const fs::path& name : layout::profile_addons_dir(fs::path(), id)) {
    if (!dir) return dir;
    dir = (*dir)->folder(name, true);
  }
  return dir;
}

// What one link and its folder entry may take: a block.
constexpr uint64_t kLinkRoom = 4096;

std::expected<void, std::string> check_link_room(const platform::Platform& platform, const fs::path& library,
                                                 size_t links) {
  const auto space = platform.disk_space(library);
  const uint64_t needed = (links + 1) * kLinkRoom;
  if (!space || space->free_bytes >= needed) return {};
  return std::unexpected("Not enough free space in " + platform.display_path(library) + ": " + format_size(needed) +
                         " needed, " + format_size(space->free_bytes) + " free");
}

}  // namespace

Json to_json(const ActivationReport& report) {
  Json missing = Json::array();
  for (const auto& m : report.missing) missing.push_back(to_json(m));
  Json j = Json::object();
  j["profileId"] = report.profileId;
  j["linked"] = report.linked;
  j["copied"] = report.copied;
  j["missing"] = std::move(missing);
  j["warnings"] = report.warnings;
  return j;
}

std::string fallback_link_name(std::string_view name, std::string_view upper_guid) {
  std::string out;
  out.reserve(name.size() + 1 + upper_guid.size());
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && c < 0xC0) continue;  // a UTF-8 continuation byte: its character has its "_"
    out.push_back(is_ascii_word_char(c) ? ch : '_');
  }
  out.push_back('_');
  out.append(upper_guid);
  return out;
}

std::expected<ActivationReport, std::string> activate_profile(SharedState& state, std::string_view id) {
  const auto profile = find_profile(state.profiles.load(), id);
  if (!profile) return std::unexpected(kProfileNotFoundMessage);
  const auto library = layout::library_root(state.config.snapshot());
  if (!library) return std::unexpected(kNoLibraryMessage);
  // The id becomes a folder name under the library; one that could name another place is refused.
  if (!is_safe_path_component(profile->id)) return std::unexpected(kUnsafeProfileIdMessage);

  const platform::Platform& platform = *state.platform;
  // Nothing is touched on a disk without room for the profile's links: the profile folder
  // would be emptied and only half filled again.
  if (auto room = check_link_room(platform, *library, profile->mods.size()); !room) return std::unexpected(room.error());
  auto profile_folder = open_profile_dir(platform, *library, profile->id);
  if (!profile_folder) return std::unexpected("Cannot create profile addons dir (" + profile_folder.error() + ")");
  const fs::path cache = layout::version_cache_dir(*library);

  // The game's folder first, so that the library's copy of a mod wins.
  std::vector<fs::path> roots;
  if (auto game = game_addons_dir(state)) roots.push_back(std::move(*game));
  roots.push_back(layout::addons_dir(*library));
  const InstalledMods installed = scan_installed_mods(roots);

  ActivationReport report;
  report.profileId = profile->id;
  report.warnings = snapshot_installed(platform, state.snapshot_mutex, installed, cache);

  std::vector<std::optional<LinkPlan>> plans;
  for (const ProfileMod& mod : profile->mods) plans.push_back(plan_link(mod, installed, cache));
  const std::set<std::string> kept = empty_profile_dir(**profile_folder, plans);
  make_links(**profile_folder, *profile, plans, kept, report);

  if (auto set = state.config.update([&](AppConfig& c) { c.activeProfileId = profile->id; }); !set) {
    return std::unexpected(set.error());
  }
  if (auto written = state.config.write(); !written) return std::unexpected(written.error());
  return report;
}

}  // namespace tw::app
