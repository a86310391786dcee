#include "app/version_cache.hpp"

#include "app/inventory_internal.hpp"
#include "app/path_safety.hpp"
#include "tw/core/addons.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;

// The snapshot being built, renamed into place when complete. Passes run one at a time, so
// one folder serves them all; it is not a GUID, so never listed as a mod's cached versions.
// Nothing is deleted on the way to a complete snapshot (deleting is slow where the file system
// discards freed blocks at once).
constexpr char kPartialDir[] = ".partial";

std::string snapshot_warning(const std::string& guid, const std::string& error) {
  return "Cache snapshot failed for " + guid + " (" + error + ")";
}

// Flushes `root` and every folder below it (links are not followed).
std::expected<void, std::string> sync_folders(const platform::Platform& platform, const fs::path& root) {
  std::vector<fs::path> folders{root};
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_symlink(type_ec) && it->is_directory(type_ec)) folders.push_back(it->path());
  }
  if (ec) return std::unexpected(ec.message());
  for (const auto& folder : folders) {
    if (auto synced = platform.sync_folder(folder); !synced) return synced;
  }
  return {};
}

// Builds one snapshot in `staging`, then renames it to `target`.
std::expected<void, std::string> make_snapshot(const platform::Platform& platform, const fs::path& source,
                                               const fs::path& staging, const fs::path& target) {
  std::error_code ec;
  fs::remove_all(staging, ec);  // a leftover of an interrupted pass
  fs::create_directories(staging, ec);
  if (ec) return std::unexpected(ec.message());
  if (auto copied = copy_as_hard_links(platform, source, staging); !copied) return copied;
  // Every folder's entries reach the device before the rename names the snapshot complete, so a
  // power loss cannot leave a snapshot in place with links missing.
  if (auto synced = sync_folders(platform, staging); !synced) return synced;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  fs::rename(staging, target, ec);
  if (ec) return std::unexpected(ec.message());
  return platform.sync_folder(target.parent_path());
}

}  // namespace

InstalledMods scan_installed_mods(const std::vector<fs::path>& roots) {
  InstalledMods mods;
  for (const auto& root : roots) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string name;
      if (!is_listed_addon_dir(*it, name)) continue;
      auto info = core::read_addon(it->path());
      if (!info) continue;
      mods[info->guid] = InstalledMod{it->path(), std::move(name), std::move(info->version)};
    }
  }
  return mods;
}

std::expected<void, std::string> copy_as_hard_links(const platform::Platform& platform, const fs::path& from,
                                                    const fs::path& to) {
  // A work list of (source, destination) directories: deep trees cannot exhaust the stack.
  std::vector<std::pair<fs::path, fs::path>> pending{{from, to}};
  while (!pending.empty()) {
    auto [src, dst] = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(src, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path out = dst / it->path().filename();
      std::error_code type_ec;
      // The type comes from the listing; a link is never followed, whatever it points at.
      const bool real_dir = !it->is_symlink(type_ec) && it->is_directory(type_ec);
      if (type_ec) return std::unexpected(type_ec.message());
      if (real_dir) {
        fs::create_directory(out, ec);
        if (ec) return std::unexpected(ec.message());
        pending.emplace_back(it->path(), out);
      } else if (auto linked = platform.hard_link_or_copy(it->path(), out); !linked) {
        return linked;
      }
    }
    if (ec) return std::unexpected(ec.message());
  }
  return {};
}

std::vector<std::string> snapshot_installed(const platform::Platform& platform, std::mutex& pass_mutex,
                                            const InstalledMods& mods, const fs::path& cache_dir) {
  std::vector<std::string> warnings;
  // One pass at a time: two activations never build or remove the same snapshot together.
  std::lock_guard pass(pass_mutex);
  for (const auto& [guid, mod] : mods) {
    if (mod.version.empty()) continue;
    // Both come from the addon's meta file; each must name one folder inside the cache.
    if (!is_safe_path_component(guid) || !is_safe_path_component(mod.version)) {
      warnings.push_back(snapshot_warning(guid, "\"" + guid + "/" + mod.version + "\" is not a safe folder name"));
      continue;
    }
    const fs::path target = cache_dir / guid / mod.version;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) continue;

    if (auto made = make_snapshot(platform, mod.dir, cache_dir / kPartialDir, target); !made) {
      warnings.push_back(snapshot_warning(guid, made.error()));
      fs::remove_all(cache_dir / kPartialDir, ec);
    }
  }
  return warnings;
}

}  // namespace tw::app
