// Which addresses the launcher hands to the user's browser or mail program instead of showing
// them in its own window: http, https, mailto and tel.
//
// Pure function; safe on any thread.
#pragma once

#include <string_view>

namespace tw::bridge {

// True when `url` has one of those schemes (compared ignoring letter case, as schemes are).
bool opens_outside(std::string_view url);

}  // namespace tw::bridge
