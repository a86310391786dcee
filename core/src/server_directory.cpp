#include "tw/core/server_directory.hpp"

namespace tw::core {
namespace {

using json::Value;

// The member `key` of `v`, or nullptr when `v` is not an object or has no such key.
const Value* member(const Value* v, const char* key) {
  if (!v || !v->is_object()) return nullptr;
  const auto it = v->find(key);
  return it == v->end() ? nullptr : &*it;
}

std::optional<std::string> string_at(const Value* v, const char* key) {
  const Value* m = member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::optional<bool> bool_at(const Value* v, const char* key) {
  const Value* m = member(v, key);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

// Non-negative JSON integers only; the parser keeps those as unsigned, but a value built in
// code may hold a non-negative signed one.
std::optional<uint64_t> unsigned_of(const Value* m) {
  if (!m) return std::nullopt;
  if (m->is_number_unsigned()) return m->get<uint64_t>();
  if (m->is_number_integer() && m->get<int64_t>() >= 0) return static_cast<uint64_t>(m->get<int64_t>());
  return std::nullopt;
}

std::optional<uint64_t> unsigned_at(const Value* v, const char* key) { return unsigned_of(member(v, key)); }

// The directory's numbers are wider than the record's fields: keep the low bits.
std::optional<uint16_t> u16_at(const Value* v, const char* key) {
  if (auto n = unsigned_at(v, key)) return static_cast<uint16_t>(*n);
  return std::nullopt;
}
std::optional<uint32_t> u32_at(const Value* v, const char* key) {
  if (auto n = unsigned_at(v, key)) return static_cast<uint32_t>(*n);
  return std::nullopt;
}

std::vector<ServerMod> map_mods(const Value* reforger) {
  std::vector<ServerMod> mods;
  const Value* list = member(reforger, "mods");
  if (!list || !list->is_array()) return mods;
  for (const Value& element : *list) {
    auto id = string_at(&element, "modId");
    if (!id) id = string_at(&element, "id");
    if (!id) continue;
    mods.push_back({std::move(*id), string_at(&element, "name").value_or(""),
                    string_at(&element, "version").value_or("")});
  }
  return mods;
}

std::vector<std::string> map_platforms(const Value* details, const Value* reforger) {
  const Value* list = member(details, "supportedGameClientTypes");
  if (!list) list = member(reforger, "supportedGameClientTypes");
  std::vector<std::string> out;
  if (!list || !list->is_array()) return out;
  for (const Value& element : *list) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

std::optional<ServerInfo> map_server(const Value& element) {
  auto id = string_at(&element, "id");
  const Value* attributes = member(&element, "attributes");
  if (!id || !attributes) return std::nullopt;
  const Value* details = member(attributes, "details");
  const Value* reforger = member(details, "reforger");

  ServerInfo s;
  s.id = std::move(*id);
  s.name = string_at(attributes, "name").value_or("");
  s.ip = string_at(attributes, "ip").value_or("");
  s.port = u16_at(attributes, "port").value_or(0);
  s.portQuery = u16_at(attributes, "portQuery");
  s.players = u32_at(attributes, "players").value_or(0);
  s.maxPlayers = u32_at(attributes, "maxPlayers").value_or(0);
  s.rank = u32_at(attributes, "rank");
  s.country = string_at(attributes, "country");
  s.status = string_at(attributes, "status").value_or("unknown");
  s.version = string_at(details, "version");
  s.password = bool_at(details, "password").value_or(false);
  s.official = bool_at(details, "official").value_or(false);
  s.battlEye = bool_at(details, "battlEye") == true ? true : bool_at(details, "battleye").value_or(false);
  s.platforms = map_platforms(details, reforger);
  s.scenarioName = string_at(reforger, "scenarioName");
  if (!s.scenarioName) s.scenarioName = string_at(details, "scenarioName");
  s.mods = map_mods(reforger);
  return s;
}

template <class T>
Value or_null(const std::optional<T>& v) {
  return v ? Value(*v) : Value(nullptr);
}

}  // namespace

ServerPage map_server_page(const Value& document) {
  ServerPage page;
  if (const Value* data = member(&document, "data")) {
    if (data->is_object()) {
      if (auto s = map_server(*data)) page.servers.push_back(std::move(*s));
    } else if (data->is_array()) {
      for (const Value& element : *data) {
        if (auto s = map_server(element)) page.servers.push_back(std::move(*s));
      }
    }
  }
  page.nextKey = string_at(member(&document, "links"), "next");
  const Value* meta = member(&document, "meta");
  if (const Value* total = member(meta, "total")) {
    page.totalEstimate = unsigned_of(total);
  } else {
    page.totalEstimate = unsigned_at(meta, "count");
  }
  return page;
}

Value to_json(const ServerMod& mod) {
  Value v = Value::object();
  v["modId"] = mod.modId;
  v["name"] = mod.name;
  v["version"] = mod.version;
  return v;
}

Value to_json(const ServerInfo& s) {
  Value v = Value::object();
  v["id"] = s.id;
  v["name"] = s.name;
  v["ip"] = s.ip;
  v["port"] = s.port;
  v["portQuery"] = or_null(s.portQuery);
  v["players"] = s.players;
  v["maxPlayers"] = s.maxPlayers;
  v["rank"] = or_null(s.rank);
  v["country"] = or_null(s.country);
  v["status"] = s.status;
  v["version"] = or_null(s.version);
  v["password"] = s.password;
  v["official"] = s.official;
  v["battlEye"] = s.battlEye;
  v["platforms"] = s.platforms;
  v["scenarioName"] = or_null(s.scenarioName);
  Value mods = Value::array();
  for (const auto& m : s.mods) mods.push_back(to_json(m));
  v["mods"] = std::move(mods);
  return v;
}

Value to_json(const ServerPage& page) {
  Value v = Value::object();
  Value servers = Value::array();
  for (const auto& s : page.servers) servers.push_back(to_json(s));
  v["servers"] = std::move(servers);
  v["nextKey"] = or_null(page.nextKey);
  v["totalEstimate"] = or_null(page.totalEstimate);
  return v;
}

}  // namespace tw::core
