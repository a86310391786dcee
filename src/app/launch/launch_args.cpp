#include "app/launch/launch_args.hpp"

#include "app/library/layout.hpp"
#include "app/library/path_safety.hpp"
#include "app/launch/server_mods_input.hpp"
#include "tw/core/expected_macros.hpp"
#include "tw/core/strict_json.hpp"
#include "tw/core/unicode_space.hpp"
#include "tw/core/unicode_upper.hpp"

namespace tw::app {
std::expected<LaunchRequest, std::string> launch_request_from_json(const Json& value) {
  if (!value.is_object()) {
    return std::unexpected("invalid type: " + core::json::kind_name(value) + ", expected a LaunchRequest object");
  }
  const core::json::ObjectReader reader(value);
  LaunchRequest request;
  TW_TRY(request.connect, reader.nullable_string("connect"));
  TW_TRY(request.profileId, reader.nullable_string("profileId"));
  if (const Json* mods = reader.find("serverMods")) {
    auto read = server_mods_from_json(*mods);
    if (!read) return std::unexpected("field `serverMods`: " + read.error());
    request.serverMods = std::move(*read);
  }
  return request;
}

Json to_json(const LaunchResult& result) {
  Json j = Json::object();
  j["ok"] = result.ok;
  j["command"] = result.command;
  j["error"] = result.error ? Json(*result.error) : Json(nullptr);
  return j;
}

std::vector<std::string> split_params(std::string_view text) {
  const auto pieces = core::split_unicode_space(text);
  return {pieces.begin(), pieces.end()};
}

std::vector<std::string> build_launch_args(const LaunchRequest& request, const AppConfig& config,
                                           const std::optional<std::string>& profile_extra_params,
                                           const LibraryPath& library_path) {
  std::vector<std::string> args{"-applaunch", kGameAppId};
  if (request.connect && !request.connect->empty()) {
    args.emplace_back("-client");
    args.push_back(*request.connect);
  }
  if (!request.serverMods.empty()) {
    std::string ids;
    for (size_t i = 0; i < request.serverMods.size(); ++i) {
      if (i > 0) ids.push_back(',');
      ids += core::unicode_upper(request.serverMods[i].modId);
    }
    args.emplace_back("-addons");
    args.push_back(std::move(ids));
  }
  const bool has_profile = request.profileId && !request.profileId->empty();
  // The id becomes a folder name under the library; one that could climb out of it (or name
  // the library itself) is not handed to the game.
  if (has_profile && config.libraryDir && is_safe_path_component(*request.profileId)) {
    const auto parts = layout::profile_addons_parts(*request.profileId);
    args.emplace_back("-addonsDir");
    args.push_back(library_path(*config.libraryDir, parts));
  }
  if (config.libraryDir && !config.libraryDir->empty()) {
    const auto parts = layout::addons_parts();
    args.emplace_back("-addonDownloadDir");
    args.push_back(library_path(*config.libraryDir, parts));
  }
  if (config.launch.noSplash) args.emplace_back("-noSplash");
  for (auto& p : split_params(config.launch.extraParams)) args.push_back(std::move(p));
  if (has_profile && profile_extra_params) {
    for (auto& p : split_params(*profile_extra_params)) args.push_back(std::move(p));
  }
  return args;
}

std::string command_text(std::string_view steam_exe, std::span<const std::string> args) {
  std::string text = "\"" + std::string(steam_exe) + "\"";
  for (const auto& a : args) {
    text.push_back(' ');
    if (a.find(' ') != std::string::npos) text += "\"" + a + "\"";
    else text += a;
  }
  return text;
}

}  // namespace tw::app
