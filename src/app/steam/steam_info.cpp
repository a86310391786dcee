#include "app/steam/steam_info.hpp"

namespace tw::app {
namespace {
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
}  // namespace

Json to_json(const SteamInfo& info) {
  Json j = Json::object();
  j["steamExe"] = info.steamExe;
  j["gamePath"] = opt(info.gamePath);
  j["gameBuild"] = opt(info.gameBuild);
  j["personaName"] = opt(info.personaName);
  j["defaultAddonsDir"] = opt(info.defaultAddonsDir);
  return j;
}

}  // namespace tw::app
