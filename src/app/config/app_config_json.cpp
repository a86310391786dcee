// AppConfig <-> JSON. The same reader serves "config.json" and the `config` argument of
// `save_config`, so both accept exactly the same records.
#include <utility>

#include "app/config/config_store.hpp"
#include "tw/core/expected_macros.hpp"
#include "tw/core/strict_json.hpp"

namespace tw::app {
namespace {

namespace sj = tw::core::json;

Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Errors inside a nested object name the object too, so the page's message points at the field.
std::string nested(std::string error, std::string_view parent) {
  return error + " in `" + std::string(parent) + "`";
}

std::expected<LaunchOptionsCfg, std::string> launch_from_json(const Json& object) {
  const sj::ObjectReader r(object);
  LaunchOptionsCfg out;
  auto no_splash = r.boolean("noSplash");
  if (!no_splash) return std::unexpected(nested(no_splash.error(), "launch"));
  if (*no_splash) out.noSplash = **no_splash;
  auto close = r.boolean("closeOnLaunch");
  if (!close) return std::unexpected(nested(close.error(), "launch"));
  if (*close) out.closeOnLaunch = **close;
  auto extra = r.string("extraParams");
  if (!extra) return std::unexpected(nested(extra.error(), "launch"));
  if (*extra) out.extraParams = std::move(**extra);
  return out;
}

std::expected<std::vector<std::string>, std::string> favorites_from_json(const Json& array) {
  std::vector<std::string> out;
  out.reserve(array.size());
  for (size_t i = 0; i < array.size(); ++i) {
    const Json& v = array[i];
    if (!v.is_string()) {
      return std::unexpected("invalid type: " + sj::kind_name(v) + ", expected a string for `favorites[" +
                             std::to_string(i) + "]`");
    }
    out.push_back(v.get<std::string>());
  }
  return out;
}

std::expected<std::map<std::string, std::string>, std::string> pins_from_json(const Json& object) {
  std::map<std::string, std::string> out;
  for (const auto& [key, v] : object.items()) {
    if (!v.is_string()) {
      return std::unexpected("invalid type: " + sj::kind_name(v) + ", expected a string for `" + key +
                             "` in `serverProfilePins`");
    }
    out.emplace(key, v.get<std::string>());
  }
  return out;
}

constexpr std::pair<ControllerLayout, const char*> kLayouts[] = {
    {ControllerLayout::Automatic, "automatic"}, {ControllerLayout::On, "on"}, {ControllerLayout::Off, "off"}};

const char* layout_name(ControllerLayout layout) {
  for (const auto& [value, name] : kLayouts) {
    if (value == layout) return name;
  }
  return "automatic";
}

// A value this version does not know (written by a newer one) reads as the default, so the rest
// of the file still loads.
ControllerLayout layout_from_name(std::string_view text) {
  for (const auto& [value, name] : kLayouts) {
    if (text == name) return value;
  }
  return ControllerLayout::Automatic;
}

}  // namespace

Json to_json(const AppConfig& c) {
  Json launch = Json::object();
  launch["noSplash"] = c.launch.noSplash;
  launch["closeOnLaunch"] = c.launch.closeOnLaunch;
  launch["extraParams"] = c.launch.extraParams;

  Json pins = Json::object();
  for (const auto& [server, profile] : c.serverProfilePins) pins[server] = profile;

  Json j = Json::object();
  j["gamePath"] = opt(c.gamePath);
  j["steamExe"] = opt(c.steamExe);
  j["libraryDir"] = opt(c.libraryDir);
  j["activeProfileId"] = opt(c.activeProfileId);
  j["launch"] = std::move(launch);
  j["favorites"] = c.favorites;
  j["serverProfilePins"] = std::move(pins);
  j["protocolRegistered"] = c.protocolRegistered;
  j["crashReportsOptIn"] = c.crashReportsOptIn;
  j["lampMode"] = c.lampMode;
  j["controllerLayout"] = layout_name(c.controllerLayout);
  j["battlemetricsToken"] = opt(c.battlemetricsToken);
  return j;
}

std::expected<AppConfig, std::string> app_config_from_json(const Json& value) {
  if (!value.is_object()) {
    return std::unexpected("invalid type: " + sj::kind_name(value) + ", expected a configuration object");
  }
  const sj::ObjectReader r(value);
  AppConfig out;

  for (auto [key, field] : {std::pair{"gamePath", &out.gamePath}, std::pair{"steamExe", &out.steamExe},
                            std::pair{"libraryDir", &out.libraryDir},
                            std::pair{"activeProfileId", &out.activeProfileId},
                            std::pair{"battlemetricsToken", &out.battlemetricsToken}}) {
    TW_TRY(*field, r.nullable_string(key));
  }

  TW_TRY(const auto launch, r.object("launch"));
  if (launch) {
    TW_TRY(out.launch, launch_from_json(*launch));
  }
  TW_TRY(const auto favorites, r.array("favorites"));
  if (favorites) {
    TW_TRY(out.favorites, favorites_from_json(*favorites));
  }
  TW_TRY(const auto pins, r.object("serverProfilePins"));
  if (pins) {
    TW_TRY(out.serverProfilePins, pins_from_json(*pins));
  }

  for (auto [key, field] : {std::pair{"protocolRegistered", &out.protocolRegistered},
                            std::pair{"crashReportsOptIn", &out.crashReportsOptIn},
                            std::pair{"lampMode", &out.lampMode}}) {
    TW_TRY(const auto v, r.boolean(key));
    if (v) *field = *v;
  }

  TW_TRY(const auto layout, r.string("controllerLayout"));
  if (layout) out.controllerLayout = layout_from_name(*layout);
  return out;
}

}  // namespace tw::app
