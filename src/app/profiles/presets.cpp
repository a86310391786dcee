/*
 * Turns a stored profile into a share code and a share code back into a preview or a new profile.
 * preview_preset and store_preset each decode the code themselves, so storing does not depend on
 * an earlier preview. Only store_preset changes the profile store. A code that cannot be encoded
 * or decoded comes back as the error's text.
 */
#include "app/profiles/presets.hpp"

#include <set>

#include "app/library/inventory.hpp"
#include "app/profiles/activation.hpp"
#include "app/shared_state.hpp"
#include "tw/core/share_code.hpp"
#include "tw/core/unicode_space.hpp"

namespace tw::app {
namespace {

Json mods_json(const std::vector<ProfileMod>& mods) {
  Json out = Json::array();
  for (const auto& m : mods) out.push_back(to_json(m));
  return out;
}

// Filled by position, so the order must follow ProfileMod's fields.
ProfileMod to_profile_mod(const core::PresetMod& m) { return {m.guid, m.name, m.version}; }

}  // namespace

Json to_json(const PresetPreview& p) {
  Json j = Json::object();
  j["name"] = p.name;
  j["description"] = p.description;
  j["mods"] = mods_json(p.mods);
  j["extraParams"] = p.extraParams;
  j["present"] = mods_json(p.present);
  j["needsDownload"] = mods_json(p.needsDownload);
  // Null when there is no estimate, as in the previews made by preview_preset.
  j["estDownloadBytes"] = p.estDownloadBytes ? Json(*p.estDownloadBytes) : Json(nullptr);
  return j;
}

std::expected<std::string, std::string> share_code_of_profile(const SharedState& state, const std::string& profile_id) {
  const auto profile = find_profile(state.profiles.load(), profile_id);
  if (!profile) return std::unexpected(kProfileNotFoundMessage);
  // The profile's launch parameters always go into the code; its id does not.
  core::PresetPayload payload{profile->name, profile->description, {}, profile->extraParams};
  for (const auto& m : profile->mods) payload.mods.push_back({m.guid, m.name, m.version});
  auto code = core::encode_share_code(payload);
  if (!code) return std::unexpected(code.error().message());
  return *code;
}

std::expected<PresetPreview, std::string> preview_preset(const SharedState& state, const std::string& code) {
  auto payload = core::decode_share_code(code);
  if (!payload) return std::unexpected(payload.error().message());

  std::set<std::string> installed;
  // Only GUIDs are kept, so a mod counts as present whatever version is installed: one pinned to
  // 1.2 needs no download here when 1.0 is there.
  for (const auto& mod : scan_inventory(state)) installed.insert(upper_guid(mod.guid));

  PresetPreview preview{payload->name, payload->description, {}, payload->extraParams, {}, {}, std::nullopt};
  for (const auto& m : payload->mods) {
    ProfileMod mod = to_profile_mod(m);
    (installed.contains(upper_guid(mod.guid)) ? preview.present : preview.needsDownload).push_back(mod);
    // Moved only after the line above has copied it into one of the two lists; the other way
    // round, an emptied mod would be listed.
    preview.mods.push_back(std::move(mod));
  }
  return preview;
}

std::expected<std::vector<Profile>, std::string> store_preset(SharedState& state, const std::string& code,
                                                              const std::string& name, bool keep_params) {
  auto payload = core::decode_share_code(code);
  if (!payload) return std::unexpected(payload.error().message());
  Profile profile;
  // A name of nothing but spaces gives way to the preset's own; any other is stored as typed, with
  // its outer spaces.
  profile.name = core::trim_unicode_space(name).empty() ? payload->name : name;
  profile.description = std::move(payload->description);
  for (const auto& m : payload->mods) profile.mods.push_back(to_profile_mod(m));
  // Launch parameters from someone else's code reach the game's command line: only when the
  // player has seen them and said so.
  if (keep_params) profile.extraParams = std::move(payload->extraParams);
  return state.profiles.upsert(std::move(profile));
}

}  // namespace tw::app
