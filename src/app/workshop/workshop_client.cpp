#include "app/workshop/workshop_client.hpp"

#include <mutex>
#include <utility>

#include "app/shared_state.hpp"
#include "tw/core/expected_macros.hpp"
#include "tw/core/strict_json.hpp"
#include "tw/core/unicode_space.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace {

// Eleven characters: "buildId":"  — the identifier runs from after it to the next quote.
constexpr std::string_view kBuildIdMarker = "\"buildId\":\"";

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim_ascii(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The charset parameter of a content type, lower case; empty when there is none.
std::string charset_of(std::string_view content_type) {
  size_t pos = 0;
  while ((pos = content_type.find(';', pos)) != std::string_view::npos) {
    ++pos;
    const auto end = content_type.find(';', pos);
    std::string_view param = trim_ascii(content_type.substr(pos, end == std::string_view::npos ? end : end - pos));
    const auto eq = param.find('=');
    if (eq == std::string_view::npos || lower_ascii(trim_ascii(param.substr(0, eq))) != "charset") continue;
    std::string_view value = trim_ascii(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return lower_ascii(value);
  }
  return {};
}

std::string header_value(const HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return {};
}

// Discovers the build identifier from the HTML page. The caller has marked the slot as
// discovering and holds no lock.
std::expected<std::string, std::string> discover_build_id(SharedState& state) {
  const auto response = state.http->send({.method = "GET", .url = state.endpoints.workshop + "/workshop"});
  if (!response) return std::unexpected("Workshop site unreachable (" + response.error() + ")");
  // The status is not looked at: the marker decides whether the page is usable.
  const auto text = decode_body_text(response->body, header_value(*response, "content-type"));
  if (!text) return std::unexpected("Workshop site sent garbage (" + text.error() + ")");
  const size_t at = text->find(kBuildIdMarker);
  if (at == std::string::npos) return std::unexpected("Workshop site layout changed — buildId not found.");
  const size_t start = at + kBuildIdMarker.size();
  const size_t end = text->find('"', start);
  if (end == std::string::npos) return std::unexpected("Workshop site layout changed — buildId unterminated.");
  return text->substr(start, end - start);
}

}  // namespace

std::expected<std::string, std::string> decode_body_text(std::string_view body, std::string_view content_type) {
  const std::string charset = charset_of(content_type);
  if (charset.empty() || charset == "utf-8" || charset == "utf8") {
    if (!core::is_valid_utf8(body)) return std::unexpected("invalid UTF-8 in the response body");
    return std::string(body);
  }
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii") {
    std::string out;
    out.reserve(body.size());
    for (unsigned char b : body) core::append_utf8(out, b);
    return out;
  }
  return std::unexpected("unsupported charset " + charset);
}

bool WorkshopCall::confirmed(const std::string& id) const {
  std::lock_guard lock(mu_);
  return confirmed_ == id;
}

void WorkshopCall::confirm(const std::string& id) {
  std::lock_guard lock(mu_);
  confirmed_ = id;
}

bool WorkshopCall::take_rediscovery() {
  std::lock_guard lock(mu_);
  return !std::exchange(rediscovered_, true);
}

namespace {

struct BuildId {
  std::string id;
  bool found_now = false;  // by a discovery that ended during this request
  bool led = false;        // this request ran that discovery itself
};

using Failure = WorkshopFailure;

// The identifier to use: the outcome of the discovery that is running; else the cached one
// unless it is `stale`; else the remembered failure of a recent discovery; else what a
// discovery run by this request finds. Nothing when the cached one is `stale` and the call has
// spent its rediscovery.
std::expected<std::optional<BuildId>, std::string> build_id_for(SharedState& state, WorkshopCall& call,
                                                                 const std::optional<std::string>& stale) {
  WorkshopSlot& slot = state.workshop;
  std::unique_lock lock(slot.mutex);
  if (slot.discovering) {
    const uint64_t running = slot.discoveries;
    slot.discovered.wait(lock, [&] { return slot.discoveries != running; });
    if (slot.last_failure) return std::unexpected(*slot.last_failure);
    call.confirm(*slot.build_id);
    return BuildId{*slot.build_id, true, false};
  }
  if (slot.build_id && slot.build_id != stale) return BuildId{*slot.build_id, false, false};
  if (slot.last_failure && slot.now() - slot.failed_at < slot.failure_memory) {
    return std::unexpected(*slot.last_failure);
  }
  if (stale && !call.take_rediscovery()) return std::nullopt;

  slot.discovering = true;
  lock.unlock();
  std::expected<std::string, std::string> found = std::unexpected("discovery did not finish");
  {
    // However the discovery ends, the waiters are released with its outcome.
    struct Finish {
      WorkshopSlot& slot;
      std::unique_lock<std::mutex>& lock;
      std::expected<std::string, std::string>& found;
      ~Finish() {
        lock.lock();
        slot.discovering = false;
        ++slot.discoveries;
        if (found) {
          slot.build_id = *found;  // a failure keeps the identifier cached before
          slot.last_failure.reset();
        } else {
          slot.last_failure = found.error();
          slot.failed_at = slot.now();
        }
        slot.discovered.notify_all();
      }
    } finish{slot, lock, found};
    found = discover_build_id(state);
  }
  if (!found) return std::unexpected(std::move(found.error()));
  call.confirm(*found);
  return BuildId{std::move(*found), true, true};
}

Failure not_found() { return {Failure::Kind::NotFound, "Workshop request failed (HTTP 404)"}; }

}  // namespace

std::expected<Json, WorkshopFailure> fetch_workshop_page(SharedState& state, std::string_view data_path,
                                                         WorkshopCall& call) {
  std::optional<std::string> stale;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto found = build_id_for(state, call, stale);
    if (!found) return std::unexpected(Failure{Failure::Kind::Unreachable, std::move(found.error())});
    // The call may not rediscover again, and the cache still holds what answered 404.
    if (!*found) return std::unexpected(not_found());
    const BuildId build_id = std::move(**found);
    // Another request's discovery found the same identifier: the 404 stands.
    if (attempt == 1 && build_id.id == stale && !build_id.led) return std::unexpected(not_found());

    const std::string url = state.endpoints.workshop + "/_next/data/" + build_id.id + "/" + std::string(data_path);
    const auto response = state.http->send({.method = "GET", .url = url});
    if (!response) {
      return std::unexpected(Failure{Failure::Kind::Unreachable, "Workshop unreachable (" + response.error() + ")"});
    }
    if (response->status == 404 && attempt == 0) {
      // Under an identifier found during this call a 404 means the page is not there; under an
      // older one the site may have been deployed again since, so find it once more.
      if (build_id.found_now || call.confirmed(build_id.id)) return std::unexpected(not_found());
      stale = build_id.id;
      continue;
    }
    if (response->status == 404) return std::unexpected(not_found());
    if (response->status < 200 || response->status > 299) {
      return std::unexpected(
          Failure{Failure::Kind::Other, "Workshop request failed (HTTP " + std::to_string(response->status) + ")"});
    }
    auto value = core::json::parse_strict(response->body);
    if (!value) return std::unexpected(Failure{Failure::Kind::Other, "Workshop sent malformed data (" + value.error() + ")"});
    return std::move(*value);
  }
  return std::unexpected(not_found());  // not reached: attempt 1 returns
}

std::expected<Json, std::string> fetch_workshop_data(SharedState& state, std::string_view data_path) {
  WorkshopCall call;
  auto page = fetch_workshop_page(state, data_path, call);
  if (!page) return std::unexpected(std::move(page.error().message));
  return std::move(*page);
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (is_ascii_alnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

std::string catalogue_data_path(std::string_view query, uint32_t page) {
  std::string path = "workshop.json?page=" + std::to_string(page);
  const std::string_view trimmed = core::trim_unicode_space(query);
  if (!trimmed.empty()) path += "&search=" + percent_encode(trimmed);
  return path;
}

std::optional<std::string> clean_workshop_id(std::string_view raw) {
  std::string id;
  for (const char ch : raw) {
    if (ch == '-' || is_ascii_alnum(ch)) id.push_back(ch);
  }
  if (id.empty()) return std::nullopt;
  return id;
}

std::expected<WorkshopPage, std::string> search_workshop(SharedState& state, std::string_view query, uint32_t page) {
  TW_TRY(const auto data, fetch_workshop_data(state, catalogue_data_path(query, page)));
  return workshop_page_from_json(data, page);
}

std::expected<WorkshopAssetDetail, std::string> workshop_asset(SharedState& state, std::string_view guid) {
  // Only these characters reach the request path, so the id cannot change the route.
  const auto id = clean_workshop_id(guid);
  if (!id) return std::unexpected("Invalid workshop id.");
  TW_TRY(const auto data, fetch_workshop_data(state, "workshop/" + *id + ".json"));
  auto detail = asset_detail_from_page(data);
  if (!detail) return std::unexpected("Workshop asset not found or page layout changed.");
  return std::move(*detail);
}

}  // namespace tw::app
