// The devhost's command line:
//   twlauncher-devhost [--port N] [--battlemetrics URL] [--workshop URL]
//                      [--update-endpoint URL] [--secrets memory|system] [--ui-dir DIR]
// Port 0 (the default) asks for any free port. URLs replace the outbound hosts. --ui-dir serves
// a built page from DIR (its index.html and assets) instead of the built-in placeholder.
//
// Pure functions; safe on any thread.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app/endpoints.hpp"

namespace tw::devhost {

enum class Secrets { System, Memory };

struct Options {
  int port = 0;
  app::Endpoints endpoints;
  Secrets secrets = Secrets::System;
  std::string ui_dir;  // empty: the built-in page
};

inline constexpr char kUsage[] =
    "usage: twlauncher-devhost [--port N] [--battlemetrics URL] [--workshop URL] [--update-endpoint URL] "
    "[--secrets memory|system] [--ui-dir DIR]";

// `args` without the program name. Errors name the offending flag.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args);

}  // namespace tw::devhost
