#include "commands/folders.hpp"

#include "app/config/folder_browser.hpp"
#include "app/shared_state.hpp"
#include "tw/core/utf8.hpp"

namespace tw::commands {

void register_folders(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("folder_places", RunsOn::Task, {}, [](app::SharedState& state, const bridge::Args&) -> bridge::CommandResult {
    return app::to_json(app::machine_folder_places(*state.platform));
  });
  table.add("list_folders", RunsOn::Task, {{"path", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) -> bridge::CommandResult {
              auto listing = app::list_subfolders(*state.platform, core::path_from_utf8(args.string("path")));
              if (!listing) return std::unexpected(listing.error());
              return app::to_json(*listing);
            });
}

}  // namespace tw::commands
