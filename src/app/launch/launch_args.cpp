#include "app/launch/launch_args.hpp"

#include "app/library/path_safety.hpp"
#include "app/launch/server_mods_input.hpp"
#include "tw/core/expected_macros.hpp"
#include "tw/core/strict_json.hpp"
#include "tw/core/unicode_upper.hpp"

namespace tw::app {
namespace {

// Length of the White_Space code point that starts `s`, 0 when none does: U+0009-U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
size_t space_at(std::string_view s) {
  static constexpr std::string_view kMultiByte[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  if (s.empty()) return 0;
  if (s[0] == ' ' || (s[0] >= '\t' && s[0] <= '\r')) return 1;
  if (static_cast<unsigned char>(s[0]) < 0x80) return 0;
  for (std::string_view ws : kMultiByte) {
    if (s.starts_with(ws)) return ws.size();
  }
  return 0;
}

}  // namespace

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
  std::vector<std::string> pieces;
  std::string piece;
  while (!text.empty()) {
    if (const size_t n = space_at(text)) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
      text.remove_prefix(n);
    } else {
      piece.push_back(text.front());
      text.remove_prefix(1);
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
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
    const std::string_view parts[] = {"profiles", *request.profileId, "addons"};
    args.emplace_back("-addonsDir");
    args.push_back(library_path(*config.libraryDir, parts));
  }
  if (config.libraryDir && !config.libraryDir->empty()) {
    const std::string_view parts[] = {"addons"};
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
