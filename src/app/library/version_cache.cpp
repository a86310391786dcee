#include "app/library/version_cache.hpp"

#include "app/library/addon_tree.hpp"
#include "app/library/inventory_internal.hpp"
#include "app/library/layout.hpp"
#include "app/library/path_safety.hpp"
#include "tw/core/addons.hpp"
#include "tw/platform/dir_listing.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;

std::string snapshot_warning(const std::string& guid, const std::string& error) {
  return "Cache snapshot failed for " + guid + " (" + error + ")";
}

// Builds one snapshot of `source` in the new folder `staging`.
std::expected<void, std::string> stage_snapshot(const platform::Platform& platform, const fs::path& source,
                                                const fs::path& staging) {
  std::error_code ec;
  fs::create_directories(staging, ec);
  if (ec) return std::unexpected(ec.message());
  return copy_as_hard_links(platform, source, staging);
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
      auto info = core::read_addon(it->path(), &addon_tree_size);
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
    const auto entries = platform::list_dir(src, platform::FileSizes::not_needed);
    if (!entries) return std::unexpected(entries.error());
    for (const platform::DirEntry& entry : *entries) {
      const fs::path out = dst / entry.path.filename();
      // The kind comes from the listing; a link (a junction too) is never followed.
      if (entry.kind == platform::EntryKind::directory) {
        std::error_code ec;
        fs::create_directory(out, ec);
        if (ec) return std::unexpected(ec.message());
        pending.emplace_back(entry.path, out);
      } else if (auto linked = platform.hard_link_or_copy(entry.path, out); !linked) {
        return linked;
      }
    }
  }
  return {};
}

std::vector<std::string> snapshot_installed(const platform::Platform& platform, std::mutex& pass_mutex,
                                            const InstalledMods& mods, const fs::path& cache_dir) {
  std::vector<std::string> warnings;
  // One pass at a time: two activations never build or remove the same snapshot together.
  std::lock_guard pass(pass_mutex);
  // The snapshots being built, renamed into place when complete. Passes run one at a time, so
  // one folder serves them all. Nothing is deleted on the way to a complete snapshot (deleting
  // is slow where the file system discards freed blocks at once).
  const fs::path partial = layout::snapshot_staging_dir(cache_dir);
  (void)platform::remove_tree(partial);  // a leftover of an interrupted pass
  struct Staged {
    std::string guid;
    fs::path staging;
    fs::path target;
  };
  std::vector<Staged> staged;
  for (const auto& [guid, mod] : mods) {
    if (mod.version.empty()) continue;
    // Both come from the addon's meta file; each must name one folder inside the cache.
    if (!is_safe_path_component(guid) || !is_safe_path_component(mod.version)) {
      warnings.push_back(snapshot_warning(guid, "\"" + guid + "/" + mod.version + "\" is not a safe folder name"));
      continue;
    }
    const fs::path target = layout::cached_version_dir(cache_dir, guid, mod.version);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) continue;

    fs::path staging = partial / std::to_string(staged.size());
    if (auto made = stage_snapshot(platform, mod.dir, staging); !made) {
      warnings.push_back(snapshot_warning(guid, made.error()));
      (void)platform::remove_tree(staging);
      continue;
    }
    staged.push_back({guid, std::move(staging), target});
  }
  if (staged.empty()) {
    std::error_code cleared;
    fs::remove(partial, cleared);  // nothing staged (or every stage failed): leave no trace
    return warnings;
  }

  // Every staged entry reaches the device before a rename names its snapshot complete, so a
  // power loss cannot leave a snapshot in place with links missing. One flush of the file
  // system serves the whole pass: a flush per folder cost more than the links themselves.
  const auto flushed = platform.sync_file_system(partial);
  for (const auto& s : staged) {
    std::error_code ec;
    std::expected<void, std::string> placed = flushed;
    if (placed) {
      fs::create_directories(s.target.parent_path(), ec);
      if (!ec) fs::rename(s.staging, s.target, ec);
      if (ec) placed = std::unexpected(ec.message());
    }
    if (!placed) {
      warnings.push_back(snapshot_warning(s.guid, placed.error()));
      (void)platform::remove_tree(s.staging);
    }
  }
  // The renames are not flushed: a rename lost to a power loss only means the snapshot is built
  // again by the next pass.
  std::error_code ec;
  fs::remove(partial, ec);  // empty now
  return warnings;
}

}  // namespace tw::app
