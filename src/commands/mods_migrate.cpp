// migrate_library, plan_library_move and remove_cut_off_copies: the move, its preview and the
// clean-up are the library's (app/library/library_move_run.hpp).
#include "app/library/library_move_run.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"

namespace tw::commands {

bridge::CommandResult plan_library_move(app::SharedState& state, const std::string& new_dir) {
  auto preview = app::preview_library_move(state, new_dir);
  if (!preview) return std::unexpected(std::move(preview.error()));
  Json j = Json::object();
  j["wholeLibrary"] = preview->whole_library;
  j["source"] = state.platform->display_path(preview->source_root);
  j["files"] = preview->files;
  j["neededBytes"] = preview->needed_bytes;
  j["freeBytes"] = preview->free_bytes ? Json(*preview->free_bytes) : Json(nullptr);
  if (preview->cut_off) {
    j["cutOffMove"] = Json{{"folder", state.platform->display_path(preview->cut_off->folder)},
                           {"files", preview->cut_off->files}};
  } else {
    j["cutOffMove"] = nullptr;
  }
  return j;
}

bridge::CommandResult migrate_library(app::SharedState& state, const std::string& new_dir) {
  if (auto moved = app::run_library_move(state, new_dir); !moved) return std::unexpected(std::move(moved.error()));
  return Json(nullptr);
}

bridge::CommandResult remove_cut_off_copies(app::SharedState& state) {
  auto removal = app::remove_cut_off_move(state);
  if (!removal) return std::unexpected(std::move(removal.error()));
  Json j = Json::object();
  j["folder"] = state.platform->display_path(removal->folder);
  j["removed"] = removal->removed;
  return j;
}

}  // namespace tw::commands
