// The workshop client: reads the game's workshop web site through the JSON page data its
// Next.js front end serves under a per-deployment build identifier.
//
//   HTML page with the identifier   BASE + "/workshop"      (marker "buildId":" … ")
//   page data                       BASE + "/_next/data/" + identifier + "/" + data path
//   catalogue page data path        "workshop.json?page=" + N [+ "&search=" + encoded text]
//   one asset's data path           "workshop/" + asset id + ".json"
//
// The identifier is cached in SharedState's workshop slot for the life of the process and
// discovered again once when a data request under the cached one answers 404.
//
// Thread safety: any thread, several calls at once. One discovery runs at a time and no lock
// is held across a request: callers that need the identifier while it is being found wait for
// that discovery and take its outcome, failure included; a failed discovery is answered from
// memory for a short while (WorkshopSlot::failure_memory) instead of being asked again.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/json.hpp"
#include "app/workshop/workshop_assets.hpp"

namespace tw::app {

struct SharedState;

// What several requests of one caller share (the look-ups of one pre-flight): together they
// rediscover the identifier at most once, and a 404 under an identifier found during the call
// is taken as the answer rather than as a sign that the identifier is stale.
class WorkshopCall {
 public:
  // Whether `id` was found (or confirmed) during this call.
  bool confirmed(const std::string& id) const;
  void confirm(const std::string& id);
  // True once: the call's one rediscovery.
  bool take_rediscovery();

 private:
  mutable std::mutex mu_;
  std::optional<std::string> confirmed_;
  bool rediscovered_ = false;
};

struct WorkshopFailure {
  enum class Kind {
    NotFound,     // the data path answered 404 under a current identifier
    Unreachable,  // the site could not be asked: transport failure, or no usable identifier
    Other,        // another HTTP status, or a body that is not JSON
  };
  Kind kind = Kind::Other;
  std::string message;  // as listed at fetch_workshop_data
};

// fetch_workshop_data with the call's shared state and the kind of failure.
std::expected<Json, WorkshopFailure> fetch_workshop_page(SharedState& state, std::string_view data_path,
                                                         WorkshopCall& call);

// The parsed page data at `data_path`, or the error text:
//   "Workshop site unreachable ({error})"        the HTML request failed in transport
//   "Workshop site sent garbage ({error})"       its body could not be read as text
//   "Workshop site layout changed — buildId not found."
//   "Workshop site layout changed — buildId unterminated."
//   "Workshop unreachable ({error})"             the data request failed in transport
//   "Workshop sent malformed data ({error})"     a 2xx body that is not JSON
//   "Workshop request failed (HTTP {status})"    any other status, a second 404 included
std::expected<Json, std::string> fetch_workshop_data(SharedState& state, std::string_view data_path);

// One catalogue page of the search `query`: the data of catalogue_data_path, mapped.
// Errors: those of fetch_workshop_data.
std::expected<WorkshopPage, std::string> search_workshop(SharedState& state, std::string_view query, uint32_t page);

// One asset by its id (cleaned by clean_workshop_id first, so the id cannot change the route).
// Errors: "Invalid workshop id.", those of fetch_workshop_data, "Workshop asset not found or
// page layout changed.".
std::expected<WorkshopAssetDetail, std::string> workshop_asset(SharedState& state, std::string_view guid);

// Percent-encodes the UTF-8 bytes of `text`: ASCII letters, digits and "-._~" stay, every other
// byte becomes "%XX" (upper-case hex).
std::string percent_encode(std::string_view text);

// The data path of catalogue page `page`; the search text is trimmed of white space (Unicode
// White_Space) and added only when something is left.
std::string catalogue_data_path(std::string_view query, uint32_t page);

// Keeps only "-", ASCII digits and ASCII letters of `raw`; nothing when none is left.
std::optional<std::string> clean_workshop_id(std::string_view raw);

// The text of an HTTP body by the charset of its content type (UTF-8 when none is given), or
// why it cannot be read.
std::expected<std::string, std::string> decode_body_text(std::string_view body, std::string_view content_type);

}  // namespace tw::app
