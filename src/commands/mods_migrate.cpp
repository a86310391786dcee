// migrate_library, plan_library_move and remove_cut_off_copies: the move, its preview and the
// clean-up are the library's (app/library/library_move_run.hpp).
#include "app/library/library_move_run.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"

namespace tw::commands {

std::expected<app::ShownMovePreview, std::string> plan_library_move(app::SharedState& state,
                                                                    const std::string& new_dir) {
  return app::shown_library_move_preview(state, new_dir);
}

std::expected<void, std::string> migrate_library(app::SharedState& state, const std::string& new_dir) {
  return app::run_library_move(state, new_dir);
}

std::expected<app::ShownCutOffRemoval, std::string> remove_cut_off_copies(app::SharedState& state) {
  return app::remove_cut_off_move_shown(state);
}

}  // namespace tw::commands
