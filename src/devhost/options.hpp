// The devhost's command line:
//   twlauncher-devhost [--port N] [--battlemetrics URL] [--workshop URL]
//                      [--update-endpoint URL] [--secrets memory|system]
// Port 0 (the default) asks for any free port. URLs replace the outbound hosts.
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
};

inline constexpr char kUsage[] =
    "usage: twlauncher-devhost [--port N] [--battlemetrics URL] [--workshop URL] [--update-endpoint URL] "
    "[--secrets memory|system]";

// `args` without the program name. Errors name the offending flag.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args);

}  // namespace tw::devhost
