// The devhost's command line:
//   twlauncher-devhost [--port N] [--battlemetrics URL] [--directory-limits S/M] [--workshop URL]
//                      [--update-endpoint URL] [--update-pubkey KEY] [--update-target FILE]
//                      [--secrets memory|system] [--ui-dir DIR]
//   twlauncher-devhost --list-commands
// Port 0 (the default) asks for any free port. URLs replace the outbound hosts; S/M the
// directory's rate limits (S requests a second, M a minute) that requests keep within. The updater
// works only with all three update flags: KEY is the minisign public key (any form the updater
// reads), FILE the file an update replaces (a test's own copy, never a build output); plain
// http is allowed for loopback update addresses. --ui-dir serves
// the page from a built page folder instead of the one embedded in the executable.
// --list-commands prints the command table as JSON and exits (the page's copy is made from it).
//
// Pure functions; safe on any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/config/endpoints.hpp"

namespace tw::devhost {

enum class Secrets { System, Memory };

struct Options {
  int port = 0;
  app::Endpoints endpoints;
  Secrets secrets = Secrets::System;
  std::optional<std::filesystem::path> ui_dir;
  std::string update_pubkey;
  std::optional<std::filesystem::path> update_target;
  bool list_commands = false;
};

inline constexpr char kUsage[] =
    "usage: twlauncher-devhost [--port N] [--battlemetrics URL] [--directory-limits S/M] [--workshop URL] [--update-endpoint URL] "
    "[--update-pubkey KEY] [--update-target FILE] [--secrets memory|system] [--ui-dir DIR] | --list-commands";

// `args` without the program name. Errors name the offending flag.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args);

}  // namespace tw::devhost
