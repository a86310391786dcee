// list_quarantined and delete_quarantined: the folders a repair set aside
// (app/library/quarantine.hpp), shown with their size.
#include "app/library/quarantine.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"

namespace tw::commands {

std::vector<app::ShownQuarantinedFolder> list_quarantined(app::SharedState& state) {
  return app::shown_quarantined_folders(state);
}

std::expected<app::QuarantineRemoval, std::string> delete_quarantined(app::SharedState& state,
                                                                      const std::vector<std::string>& paths) {
  return app::delete_quarantined_folders(state, paths);
}

}  // namespace tw::commands
