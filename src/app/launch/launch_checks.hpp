// Checks on launch inputs that come from outside the launcher (a join link's server address, a
// server directory's mod ids) before they become Steam's command line. Without them a link
// could hand the game any option ("-flag", pieces joined by a space or a comma).
//
// Pure functions; safe on any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app/launch/launch_args.hpp"

namespace tw::app {

// "host:port": host a DNS name, a dotted IPv4 address or a bracketed IPv6 address; port
// 1-65535 in decimal. Error: the named refusal the page shows.
std::expected<void, std::string> check_connect(std::string_view connect);

// Exactly 16 hexadecimal digits, either case.
bool is_mod_id(std::string_view id);

// The request's connect (when not empty) and every server mod id; the first refusal.
std::expected<void, std::string> check_launch_request(const LaunchRequest& request);

}  // namespace tw::app
