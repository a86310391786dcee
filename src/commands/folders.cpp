#include "commands/folders.hpp"

#include <cstdlib>

#include "app/config/folder_browser.hpp"
#include "app/shared_state.hpp"
#include "app/steam/steam_detect.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/home_folder.hpp"

namespace tw::commands {
namespace {

// Removable media as the desktop's automounter mounts them.
constexpr char kMediaRoot[] = "/run/media";

std::vector<app::FolderPlace> folder_places(app::SharedState& state) {
  std::vector<std::filesystem::path> libraries;
  if (const auto root = state.platform->steam_root()) libraries = app::steam_library_folders(*root);
  const auto home = platform::home_folder();
  const char* user = std::getenv("USER");
  std::string user_name = user ? user : "";
  if (user_name.empty() && home) user_name = core::path_display_text(home->filename());
  return app::folder_places(*state.platform, home, libraries, kMediaRoot, user_name);
}

struct ListFoldersArgs {
  std::string path;
};

}  // namespace

void register_folders(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("folder_places", RunsOn::Task, folder_places);
  table.add("list_folders", RunsOn::Task, {bridge::arg("path", ArgKind::String, &ListFoldersArgs::path)},
            [](app::SharedState& state, const ListFoldersArgs& args) {
              return app::list_subfolders(*state.platform, core::path_from_utf8(args.path));
            });
}

}  // namespace tw::commands
