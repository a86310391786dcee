// list_quarantined and delete_quarantined: the folders a repair set aside
// (app/library/quarantine.hpp), shown with their size.
#include "app/library/quarantine.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"

namespace tw::commands {

bridge::CommandResult list_quarantined(app::SharedState& state) {
  Json list = Json::array();
  for (const auto& q : app::list_quarantined_folders(state)) {
    Json j = Json::object();
    j["name"] = q.name;
    j["path"] = state.platform->display_path(q.path);
    j["source"] = q.source;
    j["guid"] = q.guid ? Json(*q.guid) : Json(nullptr);
    j["sizeBytes"] = q.sizeBytes;
    list.push_back(std::move(j));
  }
  return list;
}

bridge::CommandResult delete_quarantined(app::SharedState& state, const std::vector<std::string>& paths) {
  auto removal = app::delete_quarantined_folders(state, paths);
  if (!removal) return std::unexpected(std::move(removal.error()));
  Json j = Json::object();
  j["deleted"] = removal->deleted;
  j["freedBytes"] = removal->freedBytes;
  return j;
}

}  // namespace tw::commands
