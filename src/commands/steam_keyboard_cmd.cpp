#include <cmath>

#include "app/shared_state.hpp"
#include "app/steam/steam_client.hpp"
#include "app/steam/steam_keyboard.hpp"
#include "commands/folders.hpp"

namespace tw::commands {
namespace {

// A coordinate the page measured, as whole screen pixels.
std::expected<long, std::string> pixels(const Json& value, const char* name) {
  const double v = value.get<double>();
  if (!std::isfinite(v) || std::fabs(v) > 1e7) return std::unexpected(std::string("`") + name + "` is out of range");
  return std::lround(v);
}

bridge::CommandResult steam_keyboard(app::SharedState& state, const bridge::Args& args) {
  std::string url = app::kCloseKeyboardUrl;
  if (args["open"].get<bool>()) {
    app::ScreenRect rect;
    for (auto [name, field] : {std::pair{"x", &rect.x}, std::pair{"y", &rect.y}, std::pair{"width", &rect.width},
                               std::pair{"height", &rect.height}}) {
      auto v = pixels(args[name], name);
      if (!v) return std::unexpected(v.error());
      *field = *v;
    }
    if (rect.width < 0 || rect.height < 0) return std::unexpected(std::string("The field's size cannot be negative"));
    url = app::open_keyboard_url(rect);
  }
  const auto steam_exe = app::steam_executable(state.config.snapshot(), state.steam);
  if (!steam_exe) return std::unexpected(steam_exe.error());
  if (auto handed = app::hand_to_steam(*state.platform, *steam_exe, url); !handed) return std::unexpected(handed.error());
  return Json(nullptr);
}

}  // namespace

void register_steam_keyboard(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  const Json zero = 0;
  table.add("steam_keyboard", RunsOn::Task,
            {{"open", ArgKind::Boolean},
             {"x", ArgKind::Number, {}, zero},
             {"y", ArgKind::Number, {}, zero},
             {"width", ArgKind::Number, {}, zero},
             {"height", ArgKind::Number, {}, zero}},
            [](app::SharedState& state, const bridge::Args& args) { return steam_keyboard(state, args); });
}

}  // namespace tw::commands
