/*
 * Measures what the version cache alone occupies, asks the platform for the disk's free and total
 * bytes, and turns the result into JSON. The folder is chosen first, and the cache is walked only
 * when a library is configured, so the game folder fallback reports 0 cache bytes.
 */
#include "app/library/library_space.hpp"

#include "app/library/inventory.hpp"
#include "app/library/layout.hpp"
#include "app/shared_state.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/dir_listing.hpp"

namespace tw::app {
namespace fs = std::filesystem;

uint64_t cache_own_bytes(const fs::path& cache_dir) {
  uint64_t total = 0;
  // Links (junctions too) are neither counted nor descended into: a work list of real folders.
  std::vector<fs::path> pending{cache_dir};
  while (!pending.empty()) {
    // Taken out by value before the pop, since the pushes below may reallocate the list.
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    const auto entries = platform::list_dir(dir);
    if (!entries) continue;
    for (const platform::DirEntry& entry : *entries) {
      if (entry.kind == platform::EntryKind::directory) {
        pending.push_back(entry.path);
        continue;
      }
      if (entry.kind != platform::EntryKind::file) continue;
      std::error_code ec;
      // A 10-byte file with one link adds 10; with a second link it adds 0, because deleting the
      // cache's name would free nothing.
      if (fs::hard_link_count(entry.path, ec) != 1 || ec) continue;
      total += entry.size;
    }
  }
  return total;
}

std::expected<LibrarySpace, std::string> library_space(const SharedState& state) {
  LibrarySpace space;
  const auto root = layout::library_root(state.config.snapshot());
  space.path = root ? root : game_addons_dir(state);
  if (root) space.cache_bytes = cache_own_bytes(layout::version_cache_dir(*root));
  if (!space.path) return space;
  const auto disk = state.platform->disk_space(*space.path);
  // A failed query discards the whole result, the cache bytes already counted included.
  if (!disk) {
    const std::string shown = core::utf8_lossy(core::path_text(*space.path));
    return std::unexpected("Cannot read the free space of " + shown + " (" + disk.error() + ")");
  }
  space.free_bytes = disk->free_bytes;
  space.total_bytes = disk->total_bytes;
  return space;
}

Json to_json(const LibrarySpace& space) {
  Json j = Json::object();
  // Lossy conversion keeps the JSON text valid UTF-8 whatever the folder's name holds.
  j["path"] = space.path ? Json(core::utf8_lossy(core::path_text(*space.path))) : Json(nullptr);
  j["freeBytes"] = space.free_bytes ? Json(*space.free_bytes) : Json(nullptr);
  j["totalBytes"] = space.total_bytes ? Json(*space.total_bytes) : Json(nullptr);
  j["cacheBytes"] = space.cache_bytes;
  return j;
}

}  // namespace tw::app
