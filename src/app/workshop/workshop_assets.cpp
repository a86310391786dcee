#include "app/workshop/workshop_assets.hpp"

#include <initializer_list>

namespace tw::app {
namespace {

const Json& null_value() {
  static const Json kNull;  // immutable; returned for absent members
  return kNull;
}

// The member `key` of `value` when `value` is an object that has it; null otherwise.
const Json& member(const Json& value, const char* key) {
  if (!value.is_object()) return null_value();
  const auto it = value.find(key);
  return it == value.end() ? null_value() : *it;
}

std::optional<std::string> string_of(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::optional<std::string> first_string(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (auto s = string_of(member(object, key))) return s;
  }
  return std::nullopt;
}

// Sizes and counts: a negative or fractional number is as good as absent.
std::optional<uint64_t> count_of(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}

std::optional<uint64_t> first_count(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (auto n = count_of(member(object, key))) return n;
  }
  return std::nullopt;
}

std::optional<std::string> author_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return first_string(v, {"username", "name"});
}

std::optional<std::string> current_version_of(const Json& asset) {
  if (auto s = string_of(member(asset, "currentVersionNumber"))) return s;
  const Json& current = member(asset, "currentVersion");
  if (current.is_string()) return current.get<std::string>();
  return first_string(current, {"version", "number"});
}

std::optional<uint64_t> size_of(const Json& asset) {
  if (auto n = count_of(member(asset, "currentVersionSize"))) return n;
  return first_count(member(asset, "currentVersion"), {"totalFileSize", "size"});
}

std::optional<std::string> thumbnail_of(const Json& asset) {
  for (const char* key : {"thumbnail", "preview", "previewUrl", "thumbnailUrl"}) {
    const Json& v = member(asset, key);
    if (v.is_string() && !v.get_ref<const std::string&>().empty()) return v.get<std::string>();
    if (auto url = first_string(v, {"url", "href"})) return url;
  }
  return std::nullopt;
}

std::vector<std::string> tags_of(const Json& v) {
  std::vector<std::string> tags;
  if (!v.is_array()) return tags;
  for (const Json& tag : v) {
    if (tag.is_string()) {
      tags.push_back(tag.get<std::string>());
    } else if (auto name = string_of(member(tag, "name"))) {
      tags.push_back(std::move(*name));
    }
  }
  return tags;
}

std::vector<WorkshopVersion> versions_of(const Json& v) {
  std::vector<WorkshopVersion> versions;
  if (!v.is_array()) return versions;
  for (const Json& e : v) {
    auto label = first_string(e, {"version", "number"});
    if (!label) continue;
    versions.push_back({std::move(*label), string_of(member(e, "gameVersion")), first_count(e, {"totalFileSize", "size"}),
                        string_of(member(e, "createdAt"))});
  }
  return versions;
}

// A reference names its target itself, or (as the version details do for dependencies) through
// a nested "asset" object; scenarios there carry their id as "gameId".
std::vector<WorkshopRef> refs_of(const Json& v) {
  std::vector<WorkshopRef> refs;
  if (!v.is_array()) return refs;
  for (const Json& e : v) {
    const Json& nested = member(e, "asset");
    auto id = first_string(e, {"id", "assetId", "gameId"});
    if (!id) id = string_of(member(nested, "id"));
    if (!id) continue;
    auto name = first_string(e, {"name", "assetName"});
    if (!name) name = string_of(member(nested, "name"));
    refs.push_back({std::move(*id), name.value_or("")});
  }
  return refs;
}

template <typename T>
Json nullable(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

void put_asset(Json& j, const WorkshopAsset& a) {
  j["id"] = a.id;
  j["name"] = a.name;
  j["summary"] = nullable(a.summary);
  j["author"] = nullable(a.author);
  j["currentVersion"] = nullable(a.currentVersion);
  j["sizeBytes"] = nullable(a.sizeBytes);
  j["averageRating"] = nullable(a.averageRating);
  j["ratingCount"] = nullable(a.ratingCount);
  j["subscriberCount"] = nullable(a.subscriberCount);
  j["tags"] = a.tags;
  j["thumbnailUrl"] = nullable(a.thumbnailUrl);
}

Json refs_json(const std::vector<WorkshopRef>& refs) {
  Json out = Json::array();
  for (const auto& r : refs) out.push_back({{"id", r.id}, {"name", r.name}});
  return out;
}

}  // namespace

std::optional<WorkshopAsset> asset_from_json(const Json& value) {
  auto id = first_string(value, {"id", "guid"});
  if (!id) return std::nullopt;
  WorkshopAsset a;
  a.id = std::move(*id);
  a.name = string_of(member(value, "name")).value_or("");
  a.summary = string_of(member(value, "summary"));
  a.author = author_of(member(value, "author"));
  a.currentVersion = current_version_of(value);
  a.sizeBytes = size_of(value);
  if (const Json& rating = member(value, "averageRating"); rating.is_number()) a.averageRating = rating.get<double>();
  a.ratingCount = count_of(member(value, "ratingCount"));
  a.subscriberCount = first_count(value, {"subscriberCount", "subscribersCount"});
  a.tags = tags_of(member(value, "tags"));
  a.thumbnailUrl = thumbnail_of(value);
  return a;
}

std::optional<WorkshopAssetDetail> asset_detail_from_json(const Json& value) {
  auto asset = asset_from_json(value);
  if (!asset) return std::nullopt;
  WorkshopAssetDetail d;
  d.asset = std::move(*asset);
  d.description = string_of(member(value, "description"));
  d.versions = versions_of(member(value, "versions"));
  d.dependencies = refs_of(member(value, "dependencies"));
  d.scenarios = refs_of(member(value, "scenarios"));
  d.createdAt = string_of(member(value, "createdAt"));
  d.updatedAt = string_of(member(value, "updatedAt"));
  return d;
}

std::optional<WorkshopAssetDetail> asset_detail_from_page(const Json& data) {
  auto detail = asset_detail_from_json(asset_object_of(data));
  if (!detail) return detail;
  const Json& version_detail = member(member(data, "pageProps"), "assetVersionDetail");
  if (detail->dependencies.empty()) detail->dependencies = refs_of(member(version_detail, "dependencies"));
  if (detail->scenarios.empty()) detail->scenarios = refs_of(member(version_detail, "scenarios"));
  return detail;
}

WorkshopPage workshop_page_from_json(const Json& data, uint32_t page) {
  WorkshopPage out;
  out.page = page;
  const Json& assets = member(member(data, "pageProps"), "assets");
  if (const Json& rows = member(assets, "rows"); rows.is_array()) {
    for (const Json& row : rows) {
      if (auto a = asset_from_json(row)) out.assets.push_back(std::move(*a));
    }
  }
  out.total = count_of(member(assets, "count")).value_or(0);
  return out;
}

const Json& asset_object_of(const Json& data) {
  const Json& props = member(data, "pageProps");
  if (props.is_object() && props.contains("asset")) return props["asset"];
  if (data.is_object() && data.contains("pageProps")) return props;
  return null_value();
}

std::optional<uint64_t> asset_size_bytes(const Json& data) {
  return size_of(member(member(data, "pageProps"), "asset"));
}

Json to_json(const WorkshopAsset& asset) {
  Json j = Json::object();
  put_asset(j, asset);
  return j;
}

Json to_json(const WorkshopAssetDetail& d) {
  Json j = Json::object();
  put_asset(j, d.asset);
  j["description"] = nullable(d.description);
  Json versions = Json::array();
  for (const auto& v : d.versions) {
    versions.push_back({{"version", v.version},
                        {"gameVersion", nullable(v.gameVersion)},
                        {"sizeBytes", nullable(v.sizeBytes)},
                        {"createdAt", nullable(v.createdAt)}});
  }
  j["versions"] = std::move(versions);
  j["dependencies"] = refs_json(d.dependencies);
  j["scenarios"] = refs_json(d.scenarios);
  j["createdAt"] = nullable(d.createdAt);
  j["updatedAt"] = nullable(d.updatedAt);
  return j;
}

Json to_json(const WorkshopPage& page) {
  Json assets = Json::array();
  for (const auto& a : page.assets) assets.push_back(to_json(a));
  Json j = Json::object();
  j["assets"] = std::move(assets);
  j["total"] = page.total;
  j["page"] = page.page;
  return j;
}

}  // namespace tw::app
