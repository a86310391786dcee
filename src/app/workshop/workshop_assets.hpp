// The launcher's records of the workshop catalogue and how they are read from the site's page
// data, whose asset objects are loosely shaped: each field names where it may come from, a
// key that is missing or of another type counts as absent, and sizes and counts are taken
// only as non-negative integers.
//
// Pure functions; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/json.hpp"

namespace tw::app {

struct WorkshopAsset {
  std::string id;                             // "id", else "guid"
  std::string name;                           // empty when not a string
  std::optional<std::string> summary;
  std::optional<std::string> author;          // a string, or an object's "username", else its "name"
  std::optional<std::string> currentVersion;  // "currentVersionNumber", else "currentVersion" (string,
                                              // or an object's "version", else its "number")
  std::optional<uint64_t> sizeBytes;          // "currentVersionSize", else currentVersion's
                                              // "totalFileSize", else its "size"
  std::optional<double> averageRating;        // any JSON number
  std::optional<uint64_t> ratingCount;
  std::optional<uint64_t> subscriberCount;    // "subscriberCount", else "subscribersCount"
  std::vector<std::string> tags;              // strings, or objects' "name"
  std::optional<std::string> thumbnailUrl;    // see asset_from_json
};

struct WorkshopVersion {
  std::string version;  // "version", else "number"
  std::optional<std::string> gameVersion;
  std::optional<uint64_t> sizeBytes;  // "totalFileSize", else "size"
  std::optional<std::string> createdAt;
};

struct WorkshopRef {
  std::string id;    // "id", else "assetId", else "gameId", else the "id" of a nested "asset"
  std::string name;  // "name", else "assetName", else the nested asset's "name", else empty
};

struct WorkshopAssetDetail {
  WorkshopAsset asset;
  std::optional<std::string> description;
  std::vector<WorkshopVersion> versions;  // elements without a version label dropped
  std::vector<WorkshopRef> dependencies;  // elements without an id dropped
  std::vector<WorkshopRef> scenarios;     // same rule
  std::optional<std::string> createdAt;
  std::optional<std::string> updatedAt;
};

struct WorkshopPage {
  std::vector<WorkshopAsset> assets;
  uint64_t total = 0;
  uint32_t page = 0;
};

// Maps one asset object of the site. Nothing for a value that is not an object or that has
// neither a string "id" nor a string "guid". The thumbnail is the first of "thumbnail",
// "preview", "previewUrl", "thumbnailUrl" that is a non-empty string, or an object with a
// string "url" (else a string "href").
std::optional<WorkshopAsset> asset_from_json(const Json& value);

// The detail record of `value`, or nothing when it is not an asset.
std::optional<WorkshopAssetDetail> asset_detail_from_json(const Json& value);

// The detail record of an asset's page data: the asset object (see asset_object_of), with its
// dependencies and scenarios taken from "/pageProps/assetVersionDetail" when the asset itself
// lists none (the site's public pages keep them there). Nothing when there is no asset.
std::optional<WorkshopAssetDetail> asset_detail_from_page(const Json& data);

// A catalogue page from the data of "workshop.json": "/pageProps/assets" "rows" mapped in
// order (non-assets dropped) and its "count" as the total. A page of another shape is empty.
WorkshopPage workshop_page_from_json(const Json& data, uint32_t page);

// The asset object of an asset's page data: "/pageProps/asset", else "/pageProps"; null when
// neither exists.
const Json& asset_object_of(const Json& data);

// Download size of an asset by the page data of "workshop/<id>.json": the "sizeBytes" rule
// applied to "/pageProps/asset". Used by pre-flight.
std::optional<uint64_t> asset_size_bytes(const Json& data);

// JSON forms with keys in record order; absent optionals are null.
//   WorkshopAsset:       id, name, summary, author, currentVersion, sizeBytes, averageRating,
//                        ratingCount, subscriberCount, tags, thumbnailUrl
//   WorkshopAssetDetail: the asset's keys, then description, versions, dependencies,
//                        scenarios, createdAt, updatedAt
//   WorkshopVersion:     version, gameVersion, sizeBytes, createdAt
//   WorkshopRef:         id, name
//   WorkshopPage:        assets, total, page
Json to_json(const WorkshopAsset& asset);
Json to_json(const WorkshopAssetDetail& detail);
Json to_json(const WorkshopPage& page);

}  // namespace tw::app
