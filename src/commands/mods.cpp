// scan_local_mods and the registration of the mod library commands.
#include "commands/mods.hpp"

#include "app/library/library_space.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

std::vector<app::LocalMod> scan_local_mods(app::SharedState& state) {
  return app::scan_inventory(state);
}

namespace {

// The arguments of the mod library commands.
struct GuidArgs {
  std::string guid;
};
struct PathsArgs {
  std::vector<std::string> paths;
};
struct UserStateArgs {
  std::string guid;
  std::optional<bool> enabled;
  std::optional<bool> favorite;
};
struct LibraryDirArgs {
  std::string newDir;
};

std::expected<std::vector<std::string>, std::string> read_paths(const Json& value) {
  std::vector<std::string> paths;
  for (const auto& p : value) {
    if (!p.is_string()) return std::unexpected("paths must hold strings");
    paths.push_back(p.get<std::string>());
  }
  return paths;
}

}  // namespace

void register_mods(bridge::CommandTable& table) {
  using bridge::arg;
  using bridge::ArgKind;
  using bridge::RunsOn;
  const auto guid = arg("guid", ArgKind::String, &GuidArgs::guid);
  const auto new_dir = arg("newDir", ArgKind::String, &LibraryDirArgs::newDir);
  table.add("scan_local_mods", RunsOn::Task, scan_local_mods);
  table.add("verify_mod", RunsOn::Task, {guid},
            [](app::SharedState& state, const GuidArgs& args) { return verify_mod(state, args.guid); });
  table.add("cancel_verify", RunsOn::MainThread, {guid},
            [](app::SharedState& state, const GuidArgs& args) { return cancel_verify(state, args.guid); });
  table.add("repair_mod", RunsOn::Task, {guid},
            [](app::SharedState& state, const GuidArgs& args) { return repair_mod(state, args.guid); });
  table.add("list_quarantined", RunsOn::Task, list_quarantined);
  table.add("delete_quarantined", RunsOn::Task, {arg("paths", ArgKind::Array, &PathsArgs::paths, read_paths)},
            [](app::SharedState& state, const PathsArgs& args) { return delete_quarantined(state, args.paths); });
  table.add("set_mod_user_state", RunsOn::Task,
            {arg("guid", ArgKind::String, &UserStateArgs::guid),
             arg("enabled", ArgKind::NullableBoolean, &UserStateArgs::enabled),
             arg("favorite", ArgKind::NullableBoolean, &UserStateArgs::favorite)},
            [](app::SharedState& state, const UserStateArgs& args) {
              return set_mod_user_state(state, args.guid, args.enabled, args.favorite);
            });
  table.add("library_space", RunsOn::Task, [](app::SharedState& state) { return app::library_space(state); });
  table.add("migrate_library", RunsOn::Task, {new_dir},
            [](app::SharedState& state, const LibraryDirArgs& args) { return migrate_library(state, args.newDir); });
  table.add("start_empty_library", RunsOn::Task, {new_dir},
            [](app::SharedState& state, const LibraryDirArgs& args) { return start_empty_library(state, args.newDir); });
  table.add("suggest_library_dir", RunsOn::Task, suggest_library_dir);
  table.add("plan_library_move", RunsOn::Task, {new_dir},
            [](app::SharedState& state, const LibraryDirArgs& args) { return plan_library_move(state, args.newDir); });
  table.add("remove_cut_off_copies", RunsOn::Task, remove_cut_off_copies);
}

}  // namespace tw::commands
