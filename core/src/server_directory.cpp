#include "tw/core/server_directory.hpp"

#include <algorithm>

namespace tw::core {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_label_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// Four dot-separated numbers of 0 to 255 (one to three digits each).
bool is_ipv4(std::string_view text) {
  int parts = 0;
  size_t at = 0;
  while (true) {
    size_t end = at;
    while (end < text.size() && is_digit(text[end])) ++end;
    const size_t len = end - at;
    if (len == 0 || len > 3) return false;
    int value = 0;
    for (size_t i = at; i < end; ++i) value = value * 10 + (text[i] - '0');
    if (value > 255) return false;
    ++parts;
    if (end == text.size()) return parts == 4;
    if (text[end] != '.' || parts == 4) return false;
    at = end + 1;
  }
}

// Hex groups and colons, at most one "::", optionally ending in a dotted IPv4 part.
bool is_ipv6(std::string_view text) {
  if (text.size() < 2 || text.size() > 45) return false;
  if (std::count(text.begin(), text.end(), ':') < 2) return false;
  const size_t last_colon = text.rfind(':');
  std::string_view tail = text.substr(last_colon + 1);
  std::string_view head = text.substr(0, last_colon + 1);
  if (tail.find('.') != std::string_view::npos) {
    if (!is_ipv4(tail)) return false;
  } else {
    head = text;
  }
  if (head.find("::") != head.rfind("::")) return false;
  size_t group = 0;
  for (const char c : head) {
    if (c == ':') {
      group = 0;
    } else if (!is_hex(c) || ++group > 4) {
      return false;
    }
  }
  return true;
}

// Dot-separated labels of letters, digits and inner hyphens (1 to 63 characters each).
bool is_host_name(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  size_t at = 0;
  while (true) {
    size_t end = text.find('.', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view label = text.substr(at, end - at);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), is_label_char)) return false;
    if (end == text.size()) return true;
    at = end + 1;
  }
}

using json::Value;

// Thrown out of one element's mapping when it breaks a bound; the element is left out.
struct Oversized {};

// The member `key` of `v`, or nullptr when `v` is not an object or has no such key.
const Value* member(const Value* v, const char* key) {
  if (!v || !v->is_object()) return nullptr;
  const auto it = v->find(key);
  return it == v->end() ? nullptr : &*it;
}

std::optional<std::string> string_at(const Value* v, const char* key) {
  const Value* m = member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  if (m->get_ref<const std::string&>().size() > kDirectoryMaxText) throw Oversized{};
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
  if (list->size() > kDirectoryMaxMods) throw Oversized{};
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
  if (list->size() > kDirectoryMaxPlatforms) throw Oversized{};
  for (const Value& element : *list) {
    if (!element.is_string()) continue;
    if (element.get_ref<const std::string&>().size() > kDirectoryMaxText) throw Oversized{};
    out.push_back(element.get<std::string>());
  }
  return out;
}

// A server's address as the directory gives it. Anything but an IP literal or a host name is
// taken as absent: the text travels on into pings, join links and desktop notifications.
std::string address_at(const Value* attributes) {
  auto ip = string_at(attributes, "ip");
  if (!ip || !is_server_address(*ip)) return "";
  return std::move(*ip);
}

std::optional<ServerInfo> map_server_unbounded(const Value& element) {
  auto id = string_at(&element, "id");
  const Value* attributes = member(&element, "attributes");
  if (!id || !attributes) return std::nullopt;
  const Value* details = member(attributes, "details");
  const Value* reforger = member(details, "reforger");

  ServerInfo s;
  s.id = std::move(*id);
  s.name = string_at(attributes, "name").value_or("");
  s.ip = address_at(attributes);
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
  // The directory spells the flag several ways and in two places; any of them set is enough.
  s.battlEye = bool_at(details, "battlEye") == true || bool_at(details, "battleye") == true ||
               bool_at(reforger, "battlEye") == true;
  s.platforms = map_platforms(details, reforger);
  s.scenarioName = string_at(reforger, "scenarioName");
  if (!s.scenarioName) s.scenarioName = string_at(details, "scenarioName");
  s.mods = map_mods(reforger);
  return s;
}

std::optional<ServerInfo> map_server(const Value& element) {
  try {
    return map_server_unbounded(element);
  } catch (const Oversized&) {
    return std::nullopt;
  }
}

template <class T>
Value or_null(const std::optional<T>& v) {
  return v ? Value(*v) : Value(nullptr);
}

}  // namespace

bool is_server_address(std::string_view text) {
  if (is_ipv4(text) || is_ipv6(text)) return true;
  // All-numeric labels are an IPv4 address or nothing ("300.1.1.1" is not a name).
  const bool numeric = std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c) || c == '.'; });
  return !numeric && is_host_name(text);
}

std::expected<ServerPage, std::string> map_server_page(const Value& document) {
  ServerPage page;
  if (const Value* data = member(&document, "data")) {
    if (data->is_object()) {
      if (auto s = map_server(*data)) page.servers.push_back(std::move(*s));
    } else if (data->is_array()) {
      if (data->size() > kDirectoryMaxServersPerPage) return std::unexpected(std::string(kOversizedPageMessage));
      page.servers.reserve(data->size());
      for (const Value& element : *data) {
        if (auto s = map_server(element)) page.servers.push_back(std::move(*s));
      }
    }
  }
  try {
    page.nextKey = string_at(member(&document, "links"), "next");
  } catch (const Oversized&) {
    return std::unexpected("BattleMetrics sent an oversized page (a next-page link over " +
                           std::to_string(kDirectoryMaxText) + " bytes)");
  }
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
