#include "tw/core/server_cache.hpp"

#include <limits>

namespace tw::core {
namespace {

using json::ObjectReader;
using json::Value;

template <class T>
std::expected<T, std::string> required(std::expected<std::optional<T>, std::string> got, const ObjectReader& r,
                                       std::string_view key) {
  if (!got) return std::unexpected(got.error());
  if (!*got) return std::unexpected(r.missing(key));
  return std::move(**got);
}

// A member that may be null or absent (both read as none).
template <class T, class Read>
std::expected<std::optional<T>, std::string> nullable(const ObjectReader& r, std::string_view key, Read read) {
  const Value* v = r.find(key);
  if (!v || v->is_null()) return std::optional<T>{};
  return read(key);
}

std::expected<uint16_t, std::string> port_of(std::optional<uint32_t> v, std::string_view key) {
  if (v && *v > std::numeric_limits<uint16_t>::max()) {
    return std::unexpected("invalid value: " + std::to_string(*v) + ", expected a port for `" + std::string(key) + "`");
  }
  return static_cast<uint16_t>(v.value_or(0));
}

std::expected<std::vector<std::string>, std::string> strings(const Value& array, std::string_view what) {
  std::vector<std::string> out;
  for (const auto& e : array) {
    if (!e.is_string()) return std::unexpected("invalid type: " + json::kind_name(e) + ", expected a string in `" + std::string(what) + "`");
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::expected<ServerMod, std::string> mod_from_json(const Value& value) {
  if (!value.is_object()) return std::unexpected("invalid type: " + json::kind_name(value) + ", expected a mod object");
  const ObjectReader r(value);
  ServerMod m;
  for (auto [key, field] : {std::pair{"modId", &m.modId}, {"name", &m.name}, {"version", &m.version}}) {
    auto v = required(r.string(key), r, key);
    if (!v) return std::unexpected(v.error());
    *field = std::move(*v);
  }
  return m;
}

}  // namespace

std::expected<ServerInfo, std::string> server_info_from_json(const Value& value) {
  if (!value.is_object()) return std::unexpected("invalid type: " + json::kind_name(value) + ", expected a server object");
  const ObjectReader r(value);
  const auto str = [&r](std::string_view k) { return r.string(k); };
  const auto num = [&r](std::string_view k) { return r.u32(k); };
  ServerInfo s;

  for (auto [key, field] : {std::pair{"id", &s.id}, {"name", &s.name}, {"ip", &s.ip}, {"status", &s.status}}) {
    auto v = required(r.string(key), r, key);
    if (!v) return std::unexpected(v.error());
    *field = std::move(*v);
  }
  // Empty for a server the directory no longer knows; otherwise what the directory's mapping
  // accepts (a list kept by an older build may hold anything).
  if (!s.ip.empty() && !is_server_address(s.ip)) return std::unexpected("`ip` is not an address or host name: " + s.ip);
  auto port = required(r.u32("port"), r, "port");
  if (!port) return std::unexpected(port.error());
  auto port16 = port_of(*port, "port");
  if (!port16) return std::unexpected(port16.error());
  s.port = *port16;
  auto query = nullable<uint32_t>(r, "portQuery", num);
  if (!query) return std::unexpected(query.error());
  if (*query) {
    auto q16 = port_of(**query, "portQuery");
    if (!q16) return std::unexpected(q16.error());
    s.portQuery = *q16;
  }
  for (auto [key, field] : {std::pair{"players", &s.players}, {"maxPlayers", &s.maxPlayers}}) {
    auto v = required(r.u32(key), r, key);
    if (!v) return std::unexpected(v.error());
    *field = *v;
  }
  auto rank = nullable<uint32_t>(r, "rank", num);
  if (!rank) return std::unexpected(rank.error());
  s.rank = *rank;
  for (auto [key, field] : {std::pair{"country", &s.country}, {"version", &s.version}, {"scenarioName", &s.scenarioName}}) {
    auto v = nullable<std::string>(r, key, str);
    if (!v) return std::unexpected(v.error());
    *field = std::move(*v);
  }
  for (auto [key, field] : {std::pair{"password", &s.password}, {"official", &s.official}, {"battlEye", &s.battlEye}}) {
    auto v = r.boolean(key);
    if (!v) return std::unexpected(v.error());
    *field = v->value_or(false);
  }
  if (r.find("platforms")) {
    auto list = r.array("platforms");
    if (!list) return std::unexpected(list.error());
    auto names = strings(**list, "platforms");
    if (!names) return std::unexpected(names.error());
    s.platforms = std::move(*names);
  }
  if (r.find("mods")) {
    auto list = r.array("mods");
    if (!list) return std::unexpected(list.error());
    for (const auto& m : **list) {
      auto mod = mod_from_json(m);
      if (!mod) return std::unexpected(mod.error());
      s.mods.push_back(std::move(*mod));
    }
  }
  return s;
}

std::string encode_server_cache(const ServerCache& cache) {
  Value doc = Value::object();
  doc["savedAt"] = cache.savedAtMs;
  Value servers = Value::array();
  for (const auto& s : cache.servers) servers.push_back(to_json(s));
  doc["servers"] = std::move(servers);
  return doc.dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::expected<ServerCache, std::string> decode_server_cache(std::string_view text) {
  auto doc = json::parse_strict(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return std::unexpected("invalid type: " + json::kind_name(*doc) + ", expected an object");
  const ObjectReader r(*doc);
  ServerCache cache;
  auto saved = required(r.u64("savedAt"), r, "savedAt");
  if (!saved) return std::unexpected(saved.error());
  cache.savedAtMs = *saved;
  auto list = r.array("servers");
  if (!list) return std::unexpected(list.error());
  if (!*list) return std::unexpected(r.missing("servers"));
  cache.servers.reserve((*list)->size());
  for (size_t i = 0; i < (*list)->size(); ++i) {
    auto s = server_info_from_json((**list)[i]);
    if (!s) return std::unexpected("server " + std::to_string(i) + ": " + s.error());
    cache.servers.push_back(std::move(*s));
  }
  return cache;
}

}  // namespace tw::core
