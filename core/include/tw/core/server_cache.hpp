// The kept copy of the last full directory load: the server list as the page last received
// it, with the time it was saved, so that the Servers screen can show a list before the
// directory answers.
//
// File layout (UTF-8 JSON, one object):
//   savedAt   integer: milliseconds since 1970-01-01 UTC when the list was loaded
//   servers   array of server records in the bridge's shape (see to_json(ServerInfo))
// Reading is strict: the cache is our own file, so anything that does not match (a cut-off
// write, a wrong type, a missing member) makes the whole file unusable rather than half read.
//
// Pure functions; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tw/core/server_directory.hpp"

namespace tw::core {

struct ServerCache {
  uint64_t savedAtMs = 0;
  std::vector<ServerInfo> servers;
  bool operator==(const ServerCache&) const = default;
};

// One server record in the bridge's shape: id, name, ip (empty, or an address or host name),
// port, players, maxPlayers and status required; portQuery, rank, country, version, scenarioName may be null or absent; the flags,
// platforms and mods default to false / empty when absent. Error: what is wrong and where.
std::expected<ServerInfo, std::string> server_info_from_json(const json::Value& value);

std::string encode_server_cache(const ServerCache& cache);
std::expected<ServerCache, std::string> decode_server_cache(std::string_view text);

}  // namespace tw::core
