#include "commands/presets_cmd.hpp"

#include <set>

#include "app/profiles/activation.hpp"
#include "app/library/inventory.hpp"
#include "app/shared_state.hpp"
#include "tw/core/directory_url.hpp"
#include "tw/core/share_code.hpp"

namespace tw::commands {
namespace {

Json mods_json(const std::vector<app::ProfileMod>& mods) {
  Json out = Json::array();
  for (const auto& m : mods) out.push_back(app::to_json(m));
  return out;
}

app::ProfileMod to_profile_mod(const core::PresetMod& m) { return {m.guid, m.name, m.version}; }

}  // namespace

Json to_json(const PresetPreview& p) {
  Json j = Json::object();
  j["name"] = p.name;
  j["description"] = p.description;
  j["mods"] = mods_json(p.mods);
  j["extraParams"] = p.extraParams;
  j["present"] = mods_json(p.present);
  j["needsDownload"] = mods_json(p.needsDownload);
  j["estDownloadBytes"] = p.estDownloadBytes ? Json(*p.estDownloadBytes) : Json(nullptr);
  return j;
}

bridge::CommandResult export_preset(app::SharedState& state, const std::string& profileId) {
  const auto profile = app::find_profile(app::load_profiles(state), profileId);
  if (!profile) return std::unexpected(app::kProfileNotFoundMessage);
  core::PresetPayload payload{profile->name, profile->description, {}, profile->extraParams};
  for (const auto& m : profile->mods) payload.mods.push_back({m.guid, m.name, m.version});
  auto code = core::encode_share_code(payload);
  if (!code) return std::unexpected(code.error().message());
  return Json(*code);
}

bridge::CommandResult import_preset(app::SharedState& state, const std::string& code) {
  auto payload = core::decode_share_code(code);
  if (!payload) return std::unexpected(payload.error().message());

  std::set<std::string> installed;
  for (const auto& mod : app::scan_inventory(state)) installed.insert(app::upper_guid(mod.guid));

  PresetPreview preview{payload->name, payload->description, {}, payload->extraParams, {}, {}, std::nullopt};
  for (const auto& m : payload->mods) {
    app::ProfileMod mod = to_profile_mod(m);
    (installed.contains(app::upper_guid(mod.guid)) ? preview.present : preview.needsDownload).push_back(mod);
    preview.mods.push_back(std::move(mod));
  }
  return to_json(preview);
}

bridge::CommandResult apply_preset(app::SharedState& state, const std::string& code, const std::string& name,
                                   bool keep_params) {
  auto payload = core::decode_share_code(code);
  if (!payload) return std::unexpected(payload.error().message());
  app::Profile profile;
  profile.name = core::trim_unicode_space(name).empty() ? payload->name : name;
  profile.description = std::move(payload->description);
  for (const auto& m : payload->mods) profile.mods.push_back(to_profile_mod(m));
  // Launch parameters from someone else's code reach the game's command line: only when the
  // player has seen them and said so.
  if (keep_params) profile.extraParams = std::move(payload->extraParams);
  auto saved = app::upsert_profile(state, std::move(profile));
  if (!saved) return std::unexpected(saved.error());
  return app::to_json(*saved);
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
