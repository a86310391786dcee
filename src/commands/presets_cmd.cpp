#include "commands/presets_cmd.hpp"

#include "app/profiles/presets.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

std::expected<std::string, std::string> export_preset(app::SharedState& state, const std::string& profileId) {
  return app::share_code_of_profile(state, profileId);
}

std::expected<app::PresetPreview, std::string> import_preset(app::SharedState& state, const std::string& code) {
  return app::preview_preset(state, code);
}

std::expected<std::vector<app::Profile>, std::string> apply_preset(app::SharedState& state, const std::string& code,
                                                                   const std::string& name, bool keep_params) {
  return app::store_preset(state, code, name, keep_params);
}

namespace {

struct ExportArgs {
  std::string profileId;
};
struct ImportArgs {
  std::string code;
};
struct ApplyArgs {
  std::string code;
  std::string name;
  bool keepParams = false;
};

}  // namespace

void register_presets(bridge::CommandTable& table) {
  using bridge::arg;
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("export_preset", RunsOn::MainThread, {arg("profileId", ArgKind::String, &ExportArgs::profileId)},
            [](app::SharedState& state, const ExportArgs& args) { return export_preset(state, args.profileId); });
  table.add("import_preset", RunsOn::Task, {arg("code", ArgKind::String, &ImportArgs::code)},
            [](app::SharedState& state, const ImportArgs& args) { return import_preset(state, args.code); });
  // keepParams came after the first callers: a call without it keeps no parameters.
  table.add("apply_preset", RunsOn::Task,
            {arg("code", ArgKind::String, &ApplyArgs::code), arg("name", ArgKind::String, &ApplyArgs::name),
             arg("keepParams", ArgKind::Boolean, &ApplyArgs::keepParams).missing_as(false)},
            [](app::SharedState& state, const ApplyArgs& args) {
              return apply_preset(state, args.code, args.name, args.keepParams);
            });
}

}  // namespace tw::commands
