// What the diagnostics bundle does to the texts it packs: the home folder written as "~".
//
// Pure functions; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "app/json.hpp"

namespace tw::app {

// Every occurrence of `home` in `text` that is the whole of a path's leading part (followed by
// a separator, a quote, white space, another delimiter or the end) becomes "~". `home` with a
// trailing separator is taken without it; a home of "/" or "" changes nothing.
std::string tilde_home(std::string text, std::string_view home);

// The same inside every string of `value`.
void tilde_home(Json& value, std::string_view home);

}  // namespace tw::app
