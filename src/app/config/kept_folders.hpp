// The folders the launcher keeps (the library, the game, the Steam client, a migration target)
// must be absolute: a relative one would name another folder for every later start and for the
// game that Steam starts. Empty still means unset.
//
// Pure checks; safe on any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app/config/config_store.hpp"

namespace tw::app {

// Refuses `path` unless it is empty or absolute; `what` names the folder in the message
// ("Library folder must be an absolute path: x").
std::expected<void, std::string> require_absolute(std::string_view what, const std::string& path);

// The same for `gamePath`, `steamExe` and `libraryDir` of a configuration about to be saved.
std::expected<void, std::string> check_kept_folders(const AppConfig& config);

}  // namespace tw::app
