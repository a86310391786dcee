// scan_local_mods and the registration of the mod library commands.
#include "commands/mods.hpp"

#include "app/library/inventory.hpp"
#include "app/library/library_space.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

bridge::CommandResult scan_local_mods(app::SharedState& state) {
  Json mods = Json::array();
  for (const auto& mod : app::scan_inventory(state)) mods.push_back(app::to_json(mod));
  return mods;
}

namespace {

std::optional<bool> optional_bool(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return std::nullopt;
}

}  // namespace

void register_mods(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("scan_local_mods", RunsOn::Task, {},
            [](app::SharedState& state, const bridge::Args&) { return scan_local_mods(state); });
  table.add("verify_mod", RunsOn::Task, {{"guid", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return verify_mod(state, args.string("guid")); });
  table.add("cancel_verify", RunsOn::MainThread, {{"guid", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return cancel_verify(state, args.string("guid")); });
  table.add("repair_mod", RunsOn::Task, {{"guid", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return repair_mod(state, args.string("guid")); });
  table.add("list_quarantined", RunsOn::Task, {},
            [](app::SharedState& state, const bridge::Args&) { return list_quarantined(state); });
  table.add("delete_quarantined", RunsOn::Task,
            {{"paths", ArgKind::Array,
              [](const Json& value) -> std::expected<void, std::string> {
                for (const auto& p : value) {
                  if (!p.is_string()) return std::unexpected("paths must hold strings");
                }
                return {};
              }}},
            [](app::SharedState& state, const bridge::Args& args) {
              return delete_quarantined(state, args["paths"].get<std::vector<std::string>>());
            });
  table.add("set_mod_user_state", RunsOn::Task,
            {{"guid", ArgKind::String}, {"enabled", ArgKind::NullableBoolean}, {"favorite", ArgKind::NullableBoolean}},
            [](app::SharedState& state, const bridge::Args& args) {
              return set_mod_user_state(state, args.string("guid"), optional_bool(args["enabled"]),
                                        optional_bool(args["favorite"]));
            });
  table.add("library_space", RunsOn::Task, {},
            [](app::SharedState& state, const bridge::Args&) -> bridge::CommandResult {
              auto space = app::library_space(state);
              if (!space) return std::unexpected(space.error());
              return app::to_json(*space);
            });
  table.add("migrate_library", RunsOn::Task, {{"newDir", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) {
              return migrate_library(state, args.string("newDir"));
            });
  table.add("start_empty_library", RunsOn::Task, {{"newDir", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) {
              return start_empty_library(state, args.string("newDir"));
            });
  table.add("suggest_library_dir", RunsOn::Task, {},
            [](app::SharedState& state, const bridge::Args&) { return suggest_library_dir(state); });
  table.add("plan_library_move", RunsOn::Task, {{"newDir", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) {
              return plan_library_move(state, args.string("newDir"));
            });
  table.add("remove_cut_off_copies", RunsOn::Task, {},
            [](app::SharedState& state, const bridge::Args&) { return remove_cut_off_copies(state); });
}

}  // namespace tw::commands
