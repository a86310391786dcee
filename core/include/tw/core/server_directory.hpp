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

#include <cstdint>
#include <optional>
#include <string>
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

// Maps one directory answer. Document shape (only these members are looked at):
//   data            object (one server) | array of objects (a listing); anything else: none
//     id            string, required (an element without it is left out)
//     attributes    required key (any value; lookups in a non-object find nothing)
//       name ip country status                       strings
//       port portQuery                               integers, low 16 bits kept
//       players maxPlayers rank                      integers, low 32 bits kept
//       details.version                              string
//       details.password details.official            booleans
//       details.battlEye, else details.battleye      booleans (the directory spells it both ways)
//       details.supportedGameClientTypes, only when that key is missing
//         details.reforger.supportedGameClientTypes  array; its string elements
//       details.reforger.scenarioName, else details.scenarioName   string
//       details.reforger.mods[]  {modId (else id), name, version}  strings
//   links.next      string: the URL of the next page
//   meta.total      when the key exists it decides (null when not an integer); only without
//   meta.count      it is meta.count used
// Integers are taken only from non-negative JSON integers; strings only from JSON strings.
ServerPage map_server_page(const json::Value& document);

// Records as they cross the bridge: keys in declaration order, absent optionals as null.
json::Value to_json(const ServerMod& mod);
json::Value to_json(const ServerInfo& info);
json::Value to_json(const ServerPage& page);

}  // namespace tw::core
