// Steam's on-screen keyboard, which the running Steam client shows over a text field when asked
// through a steam:// address. The address is handed to the same program a launch starts (the
// Steam root's steam.sh, or the Flatpak's `flatpak run …`), which passes it to the running client.
//
// Thread safety: plain functions; safe on any thread.
#pragma once

#include <expected>
#include <string>

#include "tw/platform/platform.hpp"

namespace tw::app {

// A rectangle in screen pixels.
struct ScreenRect {
  long x = 0;
  long y = 0;
  long width = 0;
  long height = 0;
};

inline constexpr char kCloseKeyboardUrl[] = "steam://close/keyboard";

// The address that shows the keyboard over `field` (Mode=0: one line of text).
std::string open_keyboard_url(const ScreenRect& field);

// Runs the Steam client `steam_exe` the way a launch does, with `url` as its one argument.
// Error: the client could not be started.
std::expected<void, std::string> hand_to_steam(const platform::Platform& platform, const std::string& steam_exe,
                                               const std::string& url);

}  // namespace tw::app
