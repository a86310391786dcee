#include "commands/presets_cmd.hpp"

#include "app/profiles/presets.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

bridge::CommandResult export_preset(app::SharedState& state, const std::string& profileId) {
  auto code = app::share_code_of_profile(state, profileId);
  if (!code) return std::unexpected(std::move(code.error()));
  return Json(*code);
}

bridge::CommandResult import_preset(app::SharedState& state, const std::string& code) {
  auto preview = app::preview_preset(state, code);
  if (!preview) return std::unexpected(std::move(preview.error()));
  return app::to_json(*preview);
}

bridge::CommandResult apply_preset(app::SharedState& state, const std::string& code, const std::string& name,
                                   bool keep_params) {
  auto saved = app::store_preset(state, code, name, keep_params);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return app::to_json(*saved);
}

void register_presets(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("export_preset", RunsOn::MainThread, {{"profileId", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) {
              return export_preset(state, args.string("profileId"));
            });
  table.add("import_preset", RunsOn::Task, {{"code", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return import_preset(state, args.string("code")); });
  table.add("apply_preset", RunsOn::Task,
            {{"code", ArgKind::String}, {"name", ArgKind::String}, {"keepParams", ArgKind::Boolean, {}, false}},
            [](app::SharedState& state, const bridge::Args& args) {
              return apply_preset(state, args.string("code"), args.string("name"), args["keepParams"].get<bool>());
            });
}

}  // namespace tw::commands
