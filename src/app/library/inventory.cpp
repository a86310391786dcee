/*
 * Builds the list of installed mods from the game's and the library's addons folders.
 * scan_inventory collects entries with scan_root, keeps one per GUID, then adds what the addon
 * folder does not tell: cached versions, the player's flags and the last check. The result is
 * ordered by lower-cased name, and to_json renders one mod of it for the page. A folder or
 * settings file that cannot be read leaves a gap in the result rather than failing the scan.
 */
#include "app/library/inventory.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "app/library/addon_tree.hpp"
#include "app/io/file_bytes.hpp"
#include "app/library/inventory_internal.hpp"
#include "app/library/layout.hpp"
#include "app/library/path_safety.hpp"
#include "app/shared_state.hpp"
#include "tw/core/addons.hpp"
#include "tw/core/unicode_case.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace fs = std::filesystem;

namespace {

// One addon folder as read, before duplicates are merged. `source` holds kSourceGame or
// kSourceLibrary itself, which is why scan_inventory may compare it by address; a copy of the text
// would not match.
struct Found {
  const char* source;
  core::AddonInfo info;
};

void scan_root(const fs::path& root, const char* source, std::vector<Found>& out) {
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name;
    if (!is_listed_addon_dir(*it, name) || name.ends_with(layout::kUnfinishedSuffix)) continue;
    auto info = core::read_addon(it->path(), &addon_tree_size);
    if (info) out.push_back({source, std::move(*info)});
  }
}

std::vector<std::string> cached_versions(const std::optional<fs::path>& library, const std::string& guid) {
  std::vector<std::string> versions;
  // The GUID may come from a meta file; it names a cache folder only when it is one plain name.
  if (!library || !is_safe_path_component(guid)) return versions;
  std::error_code ec;
  fs::directory_iterator it(layout::cached_mod_dir(layout::version_cache_dir(*library), guid), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Kept apart from `ec`, which controls the loop: an entry whose type cannot be read is skipped
    // without ending the listing.
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    std::string name = core::path_text(it->path().filename());
    if (core::is_valid_utf8(name)) versions.push_back(std::move(name));
  }
  // Byte order, not version order: "1.10.0" comes before "1.9.0". The directory listing itself has
  // no guaranteed order.
  std::sort(versions.begin(), versions.end());  // std::string compares bytes as unsigned
  return versions;
}

// Nothing for a missing key and for a value of another type: 1 or "true" is not taken as true.
std::optional<bool> bool_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// The game writes these files itself; they are read leniently, and anything unreadable gives
// no flags rather than an error.
void read_flags(const std::optional<fs::path>& file, LocalMod& mod) {
  if (!file) return;
  const auto bytes = read_file_bytes(*file);
  if (!bytes) return;
  // The last argument turns exceptions off, so malformed text comes back as a discarded document,
  // caught below.
  const auto doc = nlohmann::json::parse(core::skip_bom(*bytes), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return;
  mod.enabled = bool_member(doc, "m_bIsEnabled");
  mod.favorite = bool_member(doc, "m_bIsFavorite");
}

// Moves the strings and lists out of `found`. versionsCached, enabled, favorite and lastCheck are
// left for scan_inventory to fill.
LocalMod to_local_mod(Found found) {
  core::AddonInfo& info = found.info;
  LocalMod mod;
  mod.guid = std::move(info.guid);
  mod.name = std::move(info.name);
  mod.summary = std::move(info.summary);
  mod.version = std::move(info.version);
  mod.sizeBytes = info.sizeBytes;
  mod.dependencies = std::move(info.dependencies);
  mod.files.reserve(info.files.size());
  for (auto& f : info.files) mod.files.push_back({std::move(f.name), f.size, f.isDownloaded, f.isCorrupted});
  mod.dirPath = std::move(info.dirPath);
  mod.corrupted = info.corrupted;
  mod.source = found.source;
  mod.warnings = std::move(info.warnings);
  return mod;
}

template <typename T>
Json nullable(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

Json to_json(const LocalMod& mod) {
  Json files = Json::array();
  for (const auto& f : mod.files) {
    files.push_back({{"name", f.name}, {"size", f.size}, {"isDownloaded", f.isDownloaded}, {"isCorrupted", f.isCorrupted}});
  }
  Json j = Json::object();
  j["guid"] = mod.guid;
  j["name"] = mod.name;
  j["summary"] = nullable(mod.summary);
  j["version"] = mod.version;
  j["versionsCached"] = mod.versionsCached;
  j["sizeBytes"] = mod.sizeBytes;
  j["dependencies"] = mod.dependencies;
  j["files"] = std::move(files);
  j["dirPath"] = mod.dirPath;
  j["enabled"] = nullable(mod.enabled);
  j["favorite"] = nullable(mod.favorite);
  j["corrupted"] = mod.corrupted;
  j["source"] = mod.source;
  j["warnings"] = mod.warnings;
  j["lastCheck"] = mod.lastCheck ? to_page_json(*mod.lastCheck) : Json(nullptr);
  return j;
}

std::vector<LocalMod> scan_inventory(const SharedState& state) {
  // The roots are taken once (each under its own lock); the disk work runs without locks.
  const auto library = layout::library_root(state.config.snapshot());
  const auto game_root = game_addons_dir(state);

  std::vector<Found> found;
  if (game_root) scan_root(*game_root, kSourceGame, found);
  if (library) scan_root(layout::addons_dir(*library), kSourceLibrary, found);

  // Later entries replace earlier ones, except that a game copy never replaces a library copy.
  std::map<std::string, Found> by_guid;
  // The game's root was scanned first, so a library copy replaces the game's copy of the same
  // GUID; of two copies within one root, the one listed later stays. Upper-casing the key makes
  // GUIDs that differ only in letter case meet.
  for (auto& f : found) {
    std::string key = upper_guid(f.info.guid);
    const auto it = by_guid.find(key);
    if (it == by_guid.end()) {
      by_guid.emplace(std::move(key), std::move(f));
    } else if (!(it->second.source == kSourceLibrary && f.source == kSourceGame)) {
      it->second = std::move(f);
    }
  }

  // Listed once for the whole scan; locate_addon_settings would list the user folders again for
  // each mod.
  const auto user_dirs = game_user_dirs(game_root);
  std::vector<std::pair<std::string, LocalMod>> keyed;
  keyed.reserve(by_guid.size());
  for (auto& [guid, f] : by_guid) {
    LocalMod mod = to_local_mod(std::move(f));
    mod.versionsCached = cached_versions(library, mod.guid);
    // Not for writing, so a mod without a settings file gets no path and its flags stay unset.
    read_flags(settings_file_in(user_dirs, mod.guid, false), mod);
    mod.lastCheck = state.verify_records.current(*state.platform, mod.guid, core::path_from_utf8(mod.dirPath));
    std::string key = core::unicode_lower(mod.name);
    keyed.emplace_back(std::move(key), std::move(mod));
  }
  // The entries arrive in the map's GUID order and a stable sort keeps it among equal names, so
  // the list does not depend on how the disk lists its folders.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<LocalMod> mods;
  mods.reserve(keyed.size());
  for (auto& [key, mod] : keyed) mods.push_back(std::move(mod));
  return mods;
}

}  // namespace tw::app
