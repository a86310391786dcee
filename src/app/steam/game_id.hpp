// The game's Steam app id, which Steam's files, the launch command line and the game's user
// folders are named by.
//
// A constant; safe on any thread.
#pragma once

namespace tw::app {

inline constexpr char kGameAppId[] = "1874880";

}  // namespace tw::app
