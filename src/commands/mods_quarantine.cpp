// list_quarantined and delete_quarantined: the folders a repair set aside, shown with their
// size so that the player can reclaim the room once the game has fetched the addon again.
// Only a folder the listing gives can be deleted, and a link inside one is removed itself,
// never followed: a quarantined copy may hold the library's directory links.
#include <filesystem>
#include <set>

#include "app/library/addon_tree.hpp"
#include "app/library/inventory.hpp"
#include "app/library/layout.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"
#include "tw/core/addons.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/dir_listing.hpp"

namespace tw::commands {
namespace fs = std::filesystem;

namespace {

struct Quarantined {
  fs::path path;
  std::string name;
  const char* source;
  std::optional<std::string> guid;
  uint64_t size = 0;
};

std::vector<Quarantined> quarantined(const app::SharedState& state) {
  std::vector<Quarantined> found;
  const std::pair<std::optional<fs::path>, const char*> roots[] = {{app::library_addons_dir(state), app::kSourceLibrary},
                                                                    {app::game_addons_dir(state), app::kSourceGame}};
  std::set<fs::path> seen;  // the library may be set to the game's own folder's parent
  for (const auto& [root, source] : roots) {
    if (!root) continue;
    const auto listed = platform::list_dir(*root, platform::FileSizes::not_needed);
    if (!listed) continue;
    for (const auto& entry : *listed) {
      // A quarantined folder is renamed, never made into a link: a link here is left alone.
      if (entry.kind != platform::EntryKind::directory) continue;
      const std::string name = core::path_text(entry.path.filename());
      const auto mark = name.find(app::layout::kQuarantineMark);
      if (!core::is_valid_utf8(name) || mark == std::string::npos) continue;
      if (!seen.insert(entry.path.lexically_normal()).second) continue;
      Quarantined q{entry.path, name, source, std::nullopt, app::addon_tree_size(entry.path)};
      if (const auto split = core::split_addon_dir_name(name.substr(0, mark))) q.guid = split->guid;
      found.push_back(std::move(q));
    }
  }
  return found;
}

}  // namespace

bridge::CommandResult list_quarantined(app::SharedState& state) {
  Json list = Json::array();
  for (const auto& q : quarantined(state)) {
    Json j = Json::object();
    j["name"] = q.name;
    j["path"] = state.platform->display_path(q.path);
    j["source"] = q.source;
    j["guid"] = q.guid ? Json(*q.guid) : Json(nullptr);
    j["sizeBytes"] = q.size;
    list.push_back(std::move(j));
  }
  return list;
}

bridge::CommandResult delete_quarantined(app::SharedState& state, const std::vector<std::string>& paths) {
  // Each path must be one the listing gives as it stands now: the page cannot name any other
  // folder for deletion, however the text was made.
  const auto listed = quarantined(state);
  std::vector<const Quarantined*> chosen;
  for (const auto& wanted : paths) {
    const Quarantined* match = nullptr;
    for (const auto& q : listed) {
      if (state.platform->display_path(q.path) == wanted) match = &q;
    }
    if (match == nullptr) return std::unexpected("Not a quarantined folder: " + wanted);
    chosen.push_back(match);
  }
  uint64_t freed = 0;
  uint64_t deleted = 0;
  for (const Quarantined* q : chosen) {
    if (auto removed = platform::remove_tree(q->path); !removed) {
      return std::unexpected("Could not delete " + state.platform->display_path(q->path) + " (" + removed.error() + ")");
    }
    freed += q->size;
    ++deleted;
  }
  Json j = Json::object();
  j["deleted"] = deleted;
  j["freedBytes"] = freed;
  return j;
}

}  // namespace tw::commands
