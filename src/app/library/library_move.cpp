#include "app/library/library_move.hpp"

#include <iterator>
#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "app/library/inventory.hpp"
#include "app/library/layout.hpp"
#include "app/config/kept_folders.hpp"
#include "app/shared_state.hpp"
#include "app/io/size_text.hpp"
#include "app/library/version_cache.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/dir_listing.hpp"

namespace tw::app {
namespace fs = std::filesystem;

namespace {

// Sizes are counted in whole blocks of this size, as most file systems allocate them, so that
// a library of many small files is not under-counted.
constexpr uint64_t kBlock = 4096;

uint64_t room_for(const fs::path& file) {
  std::error_code ec;
  const auto status = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(status)) return 0;
  const uint64_t size = fs::file_size(file, ec);
  if (ec) return 0;
  return (size + kBlock - 1) / kBlock * kBlock;
}

fs::path normal(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::absolute(p, ec).lexically_normal();
  if (ec) out = p.lexically_normal();
  if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
  return out;
}

// `inner` below `outer`, relative to it; nothing when it does not lie below it. Lexical: the
// links it is used for store absolute paths.
std::optional<fs::path> below(const fs::path& inner, const fs::path& outer) {
  const fs::path rel = normal(inner).lexically_relative(normal(outer));
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return rel;
}

// True when `inner` is `outer` or lies below it, after resolving links and dot segments.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec1, ec2;
  const fs::path a = fs::weakly_canonical(fs::absolute(inner), ec1);
  const fs::path b = fs::weakly_canonical(fs::absolute(outer), ec2);
  if (ec1 || ec2) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty() && std::next(bi) == b.end()) break;  // trailing separator of `outer`
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

// Every entry below `root` that is not a plain directory (files, and links, never followed), in
// the order found. `library`: directory links are entries of their own (a profile's links are
// rebuilt, never descended into; a junction may list as a folder), and empty folders are
// entries too (an empty version folder still names a cached version). Folders that cannot be
// listed and entries that fail are passed over.
struct Found {
  enum class Kind { file, dir_link, empty_dir };
  fs::path path;
  Kind kind;
};
std::vector<Found> walk(const platform::Platform& platform, const fs::path& root, bool library,
                        const fs::path& skip = {}) {
  std::vector<Found> found;
  std::vector<fs::path> pending{root};
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    const auto entries = platform::list_dir(dir, platform::FileSizes::not_needed);
    if (!entries) continue;
    for (const platform::DirEntry& entry : *entries) {
      if (!skip.empty() && entry.path == skip) continue;
      if (library && platform.dir_link_target(entry.path)) {
        found.push_back({entry.path, Found::Kind::dir_link});
        continue;
      }
      // The listing's own kind: a junction is a link here, never a folder to descend into.
      if (entry.kind == platform::EntryKind::directory) {
        pending.push_back(entry.path);
      } else {
        found.push_back({entry.path, Found::Kind::file});
      }
    }
    if (library && entries->empty() && dir != root) found.push_back({dir, Found::Kind::empty_dir});
  }
  return found;
}

// A folder step, or nothing when `f` is not an empty folder.
std::optional<MoveItem> folder_item(const Found& f, const fs::path& old_root) {
  if (f.kind != Found::Kind::empty_dir) return std::nullopt;
  return MoveItem{MoveItem::Step::folder, f.path, f.path.lexically_relative(old_root), {}, 0};
}

// Whether a hard link from the target's file system to `file` can be made: made once beside the
// target (in its nearest existing folder) and removed again.
bool links_reach(const fs::path& file, const fs::path& target) {
  std::error_code ec;
  fs::path at = target;
  while (!fs::exists(at, ec) && at.has_relative_path()) at = at.parent_path();
  // Named per thread: a plan for the page and the move itself may probe at the same moment.
  const fs::path probe =
      at / (".twlauncher-link-probe-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
  fs::create_hard_link(file, probe, ec);
  if (ec) return false;
  fs::remove(probe, ec);
  return true;
}

void plan_first_move(const platform::Platform& platform, MovePlan& plan) {
  for (const Found& f : walk(platform, plan.source_root, false)) {
    MoveItem item{MoveItem::Step::copy, f.path, f.path.lexically_relative(plan.source_root), {}, room_for(f.path)};
    plan.items.push_back(std::move(item));
  }
}

// The game's addons in a move of an existing library, below "addons" as a first move puts them:
// a mod the player has only there must not stay behind. A mod the library holds too (by folder
// name or by GUID) is left to the library's copy, which comes after and wins whole: copying both
// into one folder would mix the files of two versions.
void plan_game_addons(const platform::Platform& platform, const fs::path& game, MovePlan& plan) {
  const fs::path library_addons = layout::addons_dir(plan.source_root);
  std::set<fs::path> in_library;  // top-level names in the library's addons
  if (const auto entries = platform::list_dir(library_addons, platform::FileSizes::not_needed)) {
    for (const platform::DirEntry& e : *entries) in_library.insert(e.path.filename());
  }
  const InstalledMods library_mods = scan_installed_mods({library_addons});
  for (const auto& [guid, mod] : scan_installed_mods({game})) {
    if (library_mods.contains(guid)) in_library.insert(mod.dir.filename());
  }
  for (const Found& f : walk(platform, game, false)) {
    const fs::path relative = f.path.lexically_relative(game);
    if (relative.empty() || in_library.contains(*relative.begin())) continue;
    plan.items.push_back({MoveItem::Step::copy, f.path, layout::addons_dir(fs::path()) / relative, {}, room_for(f.path)});
  }
}

// The room a file already takes at `relative` below the new library, which the step that copies
// over it frees first. Nothing is followed: a link on the way or at the end counts nothing.
uint64_t room_taken_at(const fs::path& new_root, const fs::path& relative) {
  fs::path at = new_root;
  std::error_code ec;
  for (const fs::path& part : relative) {
    at /= part;
    const auto status = fs::symlink_status(at, ec);
    if (ec || fs::is_symlink(status) || !fs::exists(status)) return 0;
  }
  return room_for(at);
}

void plan_library(const platform::Platform& platform, const fs::path& new_root, MovePlan& plan) {
  const fs::path& old_root = plan.source_root;
  for (const Found& f : walk(platform, layout::addons_dir(old_root), true)) {
    if (auto folder = folder_item(f, old_root)) {
      plan.items.push_back(std::move(*folder));
    } else {
      plan.items.push_back({MoveItem::Step::copy, f.path, f.path.lexically_relative(old_root), {}, room_for(f.path)});
    }
  }

  // Snapshot files that are the very files of an addon in addons/ follow that addon's new copy.
  const InstalledMods addons = scan_installed_mods({layout::addons_dir(old_root)});
  const fs::path cache = layout::version_cache_dir(old_root);
  std::vector<size_t> to_old;  // snapshot files linked to their old place
  for (const Found& f : walk(platform, cache, true, layout::snapshot_staging_dir(cache))) {
    if (auto folder = folder_item(f, old_root)) {
      plan.items.push_back(std::move(*folder));
      continue;
    }
    const fs::path in_cache = f.path.lexically_relative(cache);  // GUID/version/...
    MoveItem item{MoveItem::Step::link, f.path, f.path.lexically_relative(old_root), f.path, 0};
    auto part = in_cache.begin();
    const std::string guid = core::path_text(*part);
    const auto addon = addons.find(guid);
    if (addon != addons.end() && std::next(part) != in_cache.end() && core::path_text(*std::next(part)) == addon->second.version) {
      fs::path rest;
      for (auto p = std::next(part, 2); p != in_cache.end(); ++p) rest /= *p;
      const fs::path copy = addon->second.dir / rest;
      std::error_code ec;
      if (!rest.empty() && fs::equivalent(copy, f.path, ec) && !ec) {
        item.from = new_root / copy.lexically_relative(old_root);
      }
    }
    if (item.from == f.path) to_old.push_back(plan.items.size());
    plan.items.push_back(std::move(item));
  }
  // Linking to the old place costs nothing where both are on one file system; elsewhere each
  // such file is a copy.
  if (!to_old.empty() && !links_reach(plan.items[to_old.front()].source, new_root)) {
    for (const size_t i : to_old) plan.items[i].bytes = room_for(plan.items[i].source);
  }

  for (const Found& f : walk(platform, layout::profiles_dir(old_root), true)) {
    const fs::path relative = f.path.lexically_relative(old_root);
    if (auto folder = folder_item(f, old_root)) {
      plan.items.push_back(std::move(*folder));
      continue;
    }
    if (f.kind == Found::Kind::file) {
      plan.items.push_back({MoveItem::Step::copy, f.path, relative, {}, room_for(f.path)});
      continue;
    }
    fs::path target = *platform.dir_link_target(f.path);
    if (const auto inside = below(target, old_root)) target = new_root / *inside;
    plan.items.push_back({MoveItem::Step::dir_link, f.path, relative, std::move(target), 0});
  }
}

}  // namespace

std::expected<MovePlan, std::string> plan_library_move(const SharedState& state, const std::string& new_dir) {
  // An empty folder would name the working directory of the process.
  if (new_dir.empty()) return std::unexpected(kNoFolderGivenMessage);
  if (auto absolute = require_absolute("Library folder", new_dir); !absolute) return std::unexpected(absolute.error());
  const fs::path new_root = core::path_from_utf8(new_dir);
  const platform::Platform& platform = *state.platform;

  MovePlan plan;
  const auto old_library = layout::library_root(state.config.snapshot());
  const auto game = game_addons_dir(state);
  std::error_code ec;
  if (old_library && fs::is_directory(*old_library, ec) && !same_folder(*old_library, new_root) &&
      normal(*old_library) != normal(new_root)) {
    // Copying a tree into itself would copy its own copies again; inside the game's addons
    // folder the game would take the library's folders for addons.
    if (lies_within(new_root, *old_library)) return std::unexpected(kDestinationInsideLibraryMessage);
    if (game && lies_within(new_root, *game)) return std::unexpected(kDestinationInsideSourceMessage);
    plan.whole_library = true;
    plan.source_root = *old_library;
    plan.destination_root = new_root;
    if (game) plan_game_addons(platform, *game, plan);
    plan_library(platform, new_root, plan);
  } else {
    if (!game) return std::unexpected(kNoGameAddonsMessage);
    plan.source_root = *game;
    plan.destination_root = layout::addons_dir(new_root);
    if (lies_within(plan.destination_root, *game)) return std::unexpected(kDestinationInsideSourceMessage);
    plan_first_move(platform, plan);
  }
  // A file already at a target (a cut-off move's copy, or an older one) is replaced, so only
  // what goes beyond its size needs room.
  const fs::path below_root = plan.destination_root.lexically_relative(new_root);
  for (MoveItem& item : plan.items) {
    if (item.bytes == 0) continue;
    item.bytes -= std::min(item.bytes, room_taken_at(new_root, below_root / item.relative));
    plan.needed_bytes += item.bytes;
  }
  return plan;
}

std::expected<void, std::string> check_move_space(const platform::Platform& platform, const MovePlan& plan,
                                                  const std::string& new_dir) {
  const auto space = platform.disk_space(core::path_from_utf8(new_dir));
  if (!space || space->free_bytes >= plan.needed_bytes) return {};
  return std::unexpected("Not enough free space in " + platform.display_path(core::path_from_utf8(new_dir)) + ": " +
                         format_size(plan.needed_bytes) + " needed, " + format_size(space->free_bytes) + " free");
}

}  // namespace tw::app
