#include <cmath>

#include "app/shared_state.hpp"
#include "app/steam/steam_client.hpp"
#include "app/steam/steam_keyboard.hpp"
#include "commands/folders.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::commands {
namespace {

// The field the keyboard opens beside, as the page measured it; a closing call sends none.
struct KeyboardArgs {
  bool open = false;
  double x = 0, y = 0, width = 0, height = 0;
};

// A coordinate the page measured, as whole screen pixels.
std::expected<long, std::string> pixels(double v, const char* name) {
  if (!std::isfinite(v) || std::fabs(v) > 1e7) return std::unexpected(std::string("`") + name + "` is out of range");
  return std::lround(v);
}

std::expected<void, std::string> steam_keyboard(app::SharedState& state, const KeyboardArgs& args) {
  std::string url = app::kCloseKeyboardUrl;
  if (args.open) {
    app::ScreenRect rect;
    TW_TRY(rect.x, pixels(args.x, "x"));
    TW_TRY(rect.y, pixels(args.y, "y"));
    TW_TRY(rect.width, pixels(args.width, "width"));
    TW_TRY(rect.height, pixels(args.height, "height"));
    if (rect.width < 0 || rect.height < 0) return std::unexpected(std::string("The field's size cannot be negative"));
    url = app::open_keyboard_url(rect);
  }
  TW_TRY(const std::string steam_exe, app::steam_executable(state.config.snapshot(), state.steam));
  return app::hand_to_steam(*state.platform, steam_exe, url);
}

}  // namespace

void register_steam_keyboard(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  using bridge::arg;
  // A closing call needs no field: its coordinates may be left out.
  table.add("steam_keyboard", RunsOn::Task,
            {arg("open", ArgKind::Boolean, &KeyboardArgs::open),
             arg("x", ArgKind::Number, &KeyboardArgs::x).missing_as(0),
             arg("y", ArgKind::Number, &KeyboardArgs::y).missing_as(0),
             arg("width", ArgKind::Number, &KeyboardArgs::width).missing_as(0),
             arg("height", ArgKind::Number, &KeyboardArgs::height).missing_as(0)},
            steam_keyboard);
}

}  // namespace tw::commands
