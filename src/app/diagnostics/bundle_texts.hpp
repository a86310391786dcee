// What the diagnostics bundle does to the texts it packs: the home folder written as "~".
//
// Pure functions; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "app/json.hpp"

namespace tw::app {

// Every spelling of `home` in `text` that is a whole path part (not inside a longer name on
// either side) becomes "~": in any ASCII case, with either separator, after a "/" (a file URL
// "file:///home/al"), and for a Unix home also behind a drive letter (the compatibility
// layer's "Z:\home\al"). The account name (the last part of `home`) standing as the whole
// folder inside another "home" or "users" folder ("C:\Users\al", "/var/home/al") becomes
// "<user>"; anywhere else it is left alone, so a name that is also a word or a common folder
// name ("~/.steam/root" for the account "root") does not mangle the text. `home` with a
// trailing separator is taken without it; a home of "/" or "" changes nothing.
std::string tilde_home(std::string text, std::string_view home);

// The same inside every string of `value`.
void tilde_home(Json& value, std::string_view home);

}  // namespace tw::app
