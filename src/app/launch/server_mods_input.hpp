// Reading `ServerMod` lists that the page sends (the pre-flight check and the launch take
// them): every member may be missing (empty text), unknown members are ignored, and a member of
// another type refuses the whole list with a message naming where it stood.
//
// Pure functions; safe on any thread.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/json.hpp"
#include "tw/core/server_directory.hpp"

namespace tw::app {

// `value` must be an array of objects {"modId", "name", "version"} (strings).
std::expected<std::vector<core::ServerMod>, std::string> server_mods_from_json(const Json& value);

}  // namespace tw::app
