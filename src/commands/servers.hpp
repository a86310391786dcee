// The server directory commands: `fetch_servers` (one page of the listing) and `fetch_server`
// (one server by its directory id); the client is app/servers/directory_client.hpp.
#pragma once

#include <string>

#include "app/servers/directory_client.hpp"
#include "bridge/command_table.hpp"

namespace tw::commands {

// The arguments of fetch_servers and fetch_server.
struct FetchServersArgs {
  app::ServerQueryOpts opts;
};
struct FetchServerArgs {
  std::string id;
};

// Registers `fetch_servers` and `fetch_server` (both task commands).
void register_servers(bridge::CommandTable& table);

}  // namespace tw::commands
