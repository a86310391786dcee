/*
 * Both commands hand the platform from the shared state to the folder browser and run as tasks, so
 * a slow directory does not hold up the main thread.
 */
#include "commands/folders.hpp"

#include "app/config/folder_browser.hpp"
#include "app/shared_state.hpp"
#include "tw/core/utf8.hpp"

namespace tw::commands {
namespace {

struct ListFoldersArgs {
  std::string path;
};

}  // namespace

void register_folders(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("folder_places", RunsOn::Task,
            [](app::SharedState& state) { return app::machine_folder_places(*state.platform); });
  table.add("list_folders", RunsOn::Task, {bridge::arg("path", ArgKind::String, &ListFoldersArgs::path)},
            [](app::SharedState& state, const ListFoldersArgs& args) {
              // On Windows a path built straight from a std::string is read in the active code
              // page, so UTF-8 text is converted explicitly.
              return app::list_subfolders(*state.platform, core::path_from_utf8(args.path));
            });
}

}  // namespace tw::commands
