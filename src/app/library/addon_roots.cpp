// Where the mod library lives on disk: the two addons roots, the game's per-addon settings
// files and the lookup of one mod's directory.
#include "app/library/inventory.hpp"
#include "app/library/inventory_internal.hpp"
#include "app/library/layout.hpp"
#include "app/library/path_safety.hpp"
#include "app/shared_state.hpp"
#include "app/steam/steam_detect.hpp"
#include "tw/core/addons.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace fs = std::filesystem;

std::string upper_guid(std::string_view guid) {
  std::string out(guid);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::optional<fs::path> game_addons_dir(const SharedState& state) {
  if (const auto steam = state.steam.get(); steam && steam->defaultAddonsDir && !steam->defaultAddonsDir->empty()) {
    return core::path_from_utf8(*steam->defaultAddonsDir);
  }
  if (const auto docs = game_documents_dir(*state.platform)) return layout::game_addons_in(layout::game_folder(*docs));
  return std::nullopt;
}

std::optional<fs::path> library_addons_dir(const SharedState& state) {
  if (const auto root = layout::library_root(state.config.snapshot())) return layout::addons_dir(*root);
  return std::nullopt;
}

std::vector<fs::path> game_user_dirs(const std::optional<fs::path>& game_addons) {
  std::vector<fs::path> dirs;
  if (!game_addons || !game_addons->has_parent_path()) return dirs;
  const fs::path save = layout::game_save_in(game_addons->parent_path());
  std::error_code ec;
  fs::directory_iterator it(save, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = core::utf8_lossy(core::path_text(it->path().filename()));
    if (name.starts_with(layout::kGameUserDirPrefix)) dirs.push_back(it->path());
  }
  return dirs;
}

std::optional<fs::path> settings_file_in(const std::vector<fs::path>& user_dirs, std::string_view guid,
                                         bool for_writing) {
  // The GUID becomes part of a file name; one that could name another file is refused.
  if (user_dirs.empty() || !is_safe_path_component(guid)) return std::nullopt;
  const std::string upper = upper_guid(guid);
  for (const auto& dir : user_dirs) {
    std::error_code ec;
    const fs::path candidate = layout::addon_settings_file(dir, upper);
    if (fs::exists(candidate, ec)) return candidate;
  }
  if (for_writing) return layout::addon_settings_file(user_dirs.front(), upper);
  return std::nullopt;
}

std::optional<fs::path> locate_addon_settings(const SharedState& state, std::string_view guid, bool for_writing) {
  return settings_file_in(game_user_dirs(game_addons_dir(state)), guid, for_writing);
}

bool is_listed_addon_dir(const fs::directory_entry& entry, std::string& name) {
  std::error_code ec;
  if (!entry.is_directory(ec)) return false;  // follows links: a link to a directory counts
  name = core::path_text(entry.path().filename());
  return core::is_valid_utf8(name) && name.find(layout::kQuarantineMark) == std::string::npos;
}

std::optional<fs::path> find_mod_dir(const SharedState& state, std::string_view guid) {
  const std::string wanted = upper_guid(guid);
  for (const auto& root : {library_addons_dir(state), game_addons_dir(state)}) {
    if (!root) continue;
    std::error_code ec;
    fs::directory_iterator it(*root, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string name;
      if (!is_listed_addon_dir(*it, name)) continue;
      // Only the directory name counts; the meta's own id plays no part here.
      const auto split = core::split_addon_dir_name(name);
      if (split && split->guid == wanted) return it->path();
    }
  }
  return std::nullopt;
}

std::vector<ModCopy> find_mod_copies(const SharedState& state, std::string_view guid) {
  const std::string wanted = upper_guid(guid);
  std::vector<ModCopy> copies;
  const std::pair<std::optional<fs::path>, const char*> roots[] = {{library_addons_dir(state), kSourceLibrary},
                                                                    {game_addons_dir(state), kSourceGame}};
  std::optional<fs::path> first_root;
  for (const auto& [root, source] : roots) {
    if (!root) continue;
    // A library set to the game's own folder's parent would name the same folders twice.
    std::error_code same_ec;
    if (first_root && fs::equivalent(*first_root, *root, same_ec)) continue;
    if (!first_root) first_root = *root;
    std::error_code ec;
    fs::directory_iterator it(*root, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string name;
      if (!is_listed_addon_dir(*it, name) || name.ends_with(layout::kUnfinishedSuffix)) continue;
      // The scan names a mod by its meta's id when there is one, so a copy whose folder name
      // carries another GUID is still this mod; the size is not wanted, so no tree is walked.
      const auto info = core::read_addon(it->path(), [](const fs::path&) -> uint64_t { return 1; });
      if (info && upper_guid(info->guid) == wanted) copies.push_back({it->path(), source});
    }
  }
  return copies;
}

}  // namespace tw::app
