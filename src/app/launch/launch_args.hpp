// The game's Steam command line: the launch request the page sends, the argument list built
// from it and the configuration, and the text of that command line shown to the player.
//
//   -applaunch 1874880
//   [-client <connect>]                          connect not empty
//   [-addons <ID1>,<ID2>,...]                    server mods given; ids upper-cased, in order
//   [-addonsDir <library>/profiles/<id>/addons]  profile id not empty, library set, id safe
//   [-addonDownloadDir <library>/addons]         library set and not empty
//   [-noSplash]                                  launch.noSplash
//   <launch.extraParams split at white space>
//   <the profile's extraParams split the same way>
//
// Pure functions; safe on any thread.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/config_store.hpp"
#include "app/json.hpp"
#include "app/steam/game_id.hpp"
#include "tw/core/server_directory.hpp"

namespace tw::app {


// The `req` argument of launch_game. Every member may be missing; unknown ones are ignored.
struct LaunchRequest {
  std::optional<std::string> connect;    // "host:port"
  std::optional<std::string> profileId;
  std::vector<core::ServerMod> serverMods;  // only the ids are used
};

// Error: the first member of a wrong type, named.
std::expected<LaunchRequest, std::string> launch_request_from_json(const Json& value);

struct LaunchResult {
  bool ok = false;
  std::string command;
  std::optional<std::string> error;
};

// {"ok", "command", "error"}, in that order; error null on success.
Json to_json(const LaunchResult& result);

// Pieces of `text` between runs of Unicode white space (White_Space property); no empty
// pieces. Quotes are ordinary characters.
std::vector<std::string> split_params(std::string_view text);

// How a folder under the library is written as an argument: `library` joined with `parts` by
// the platform's separator, as display text.
using LibraryPath = std::function<std::string(const std::string& library, std::span<const std::string_view> parts)>;

// The argument list in the order of the table at the top. `profile_extra_params` are those of
// the profile named by the request, when one was found. A profile id that could leave the
// library when used as a folder name ("..", a separator, ...) gives no -addonsDir.
std::vector<std::string> build_launch_args(const LaunchRequest& request, const AppConfig& config,
                                           const std::optional<std::string>& profile_extra_params,
                                           const LibraryPath& library_path);

// The command line for display: the executable in double quotes, then the arguments separated
// by single spaces, an argument holding a space (U+0020) written in double quotes.
std::string command_text(std::string_view steam_exe, std::span<const std::string> args);

}  // namespace tw::app
