// The server directory's records and the mapping of its JSON:API documents onto them.
// `ServerInfo` is the launcher's flat record of one server, `ServerMod` one mod a server
// requires (also the input of the pre-flight check), `ServerPage` one page of a listing.
//
// The mapping is lenient by design: the directory is an outside service, so a field that is
// missing or has an unexpected JSON type takes its default, and an element that cannot be
// mapped is left out while the rest of the page is kept.
//
// Pure functions; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw/core/strict_json.hpp"

namespace tw::core {

struct ServerMod {
  std::string modId;
  std::string name;
  std::string version;
  bool operator==(const ServerMod&) const = default;
};

struct ServerInfo {
  std::string id;
  std::string name;
  std::string ip;
  uint16_t port = 0;
  std::optional<uint16_t> portQuery;
  uint32_t players = 0;
  uint32_t maxPlayers = 0;
  std::optional<uint32_t> rank;
  std::optional<std::string> country;
  std::string status = "unknown";
  std::optional<std::string> version;
  bool password = false;
  bool official = false;
  bool battlEye = false;
  std::vector<std::string> platforms;
  std::optional<std::string> scenarioName;
  std::vector<ServerMod> mods;
  bool operator==(const ServerInfo&) const = default;
};

struct ServerPage {
  std::vector<ServerInfo> servers;
  std::optional<std::string> nextKey;
  std::optional<uint64_t> totalEstimate;
  bool operator==(const ServerPage&) const = default;
};

// Bounds on one answer, far above what the directory sends (pages of 100, a few hundred mods,
// names of a few dozen characters), so that a misbehaving directory cannot make the page hold
// millions of records. A page with more servers is refused; a server with more mods or
// platforms, or with a longer text in a field that is read, is left out.
inline constexpr size_t kDirectoryMaxServersPerPage = 1000;
inline constexpr size_t kDirectoryMaxMods = 1000;
inline constexpr size_t kDirectoryMaxPlatforms = 32;
inline constexpr size_t kDirectoryMaxText = 1024;  // bytes; also the bound of links.next
inline constexpr char kOversizedPageMessage[] = "BattleMetrics sent an oversized page (more than 1000 servers)";

// True for an IPv4 or IPv6 literal or a host name (dot-separated labels of ASCII letters,
// digits and inner hyphens): what a server's `ip` may hold.
bool is_server_address(std::string_view text);

// Maps one directory answer. Document shape (only these members are looked at):
//   data            object (one server) | array of objects (a listing); anything else: none
//     id            string, required (an element without it is left out)
//     attributes    required key (any value; lookups in a non-object find nothing)
//       name country status                          strings
//       ip                                           string holding an address or host name
//       port portQuery                               integers, low 16 bits kept
//       players maxPlayers rank                      integers, low 32 bits kept
//       details.version                              string
//       details.password details.official            booleans
//       details.battlEye, details.battleye,
//         details.reforger.battlEye                  booleans: true when any of them is
//       details.supportedGameClientTypes, only when that key is missing
//         details.reforger.supportedGameClientTypes  array; its string elements
//       details.reforger.scenarioName, else details.scenarioName   string
//       details.reforger.mods[]  {modId (else id), name, version}  strings
//   links.next      string: the URL of the next page
//   meta.total      when the key exists it decides (null when not an integer); only without
//   meta.count      it is meta.count used
// Integers are taken only from non-negative JSON integers; strings only from JSON strings.
// Fails only for an oversized page: kOversizedPageMessage for too many servers, or a message
// naming an over-long links.next.
std::expected<ServerPage, std::string> map_server_page(const json::Value& document);

// Records as they cross the bridge: keys in declaration order, absent optionals as null.
json::Value to_json(const ServerMod& mod);
json::Value to_json(const ServerInfo& info);
json::Value to_json(const ServerPage& page);

}  // namespace tw::core
