#include "app/updater.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "tw/core/minisign.hpp"
#include "tw/core/update_manifest.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/file_replace.hpp"
#include "tw/platform/new_file.hpp"

namespace tw::app {
namespace fs = std::filesystem;
namespace {

constexpr std::chrono::minutes kDownloadTimeout{15};
// Progress is reported in pieces of at least this size (and once more at the end), so a large
// download does not become thousands of page updates.
constexpr uint64_t kProgressStep = 64 * 1024;

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host of an absolute http(s) URL (brackets kept for IPv6), or nothing.
std::optional<std::string> url_host(std::string_view url, std::string_view scheme_end) {
  std::string_view rest = url.substr(scheme_end.size());
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return lower(rest.substr(0, close + 1));
  }
  rest = rest.substr(0, rest.find(':'));
  if (rest.empty()) return std::nullopt;
  return lower(rest);
}

// "localhost", "[::1]" or a dotted IPv4 address in 127.0.0.0/8.
bool loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  int parts = 0;
  std::string_view rest = host;
  while (true) {
    const auto dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value > 255) return false;
    if (parts == 0 && value != 127) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts == 4;
}

std::optional<uint64_t> content_length(const std::vector<std::pair<std::string, std::string>>& headers) {
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    uint64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec == std::errc() && end == value.data() + value.size()) return n;
    return std::nullopt;
  }
  return std::nullopt;
}

std::string mib(uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

std::string random_suffix() {
  std::random_device rd;
  std::uniform_int_distribution<uint64_t> dist;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(dist(rd)));
  return text;
}

// Removes the temporary file unless it was renamed into place.
struct TempFile {
  fs::path path;
  std::FILE* file = nullptr;
  bool keep = false;
  ~TempFile() {
    if (file) std::fclose(file);
    if (!keep) {
      std::error_code ec;
      fs::remove(path, ec);
    }
  }
};

std::expected<std::vector<unsigned char>, std::string> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("cannot read " + path.string());
  return data;
}

std::expected<void, std::string> can_update_here(const fs::path& exe) {
  constexpr char kLead[] = "This copy of TWLauncher cannot update itself: update it through the system's package manager";
  if (managed_by_package_manager(exe)) return std::unexpected(std::string(kLead) + " (" + exe.string() + " belongs to it).");
  if (auto ok = platform::check_replaceable(exe); !ok) return std::unexpected(std::string(kLead) + " (" + ok.error() + ").");
  return {};
}

}  // namespace

Json offer_json(const std::optional<UpdateOffer>& offer) {
  Json out = Json::object();
  out["available"] = offer.has_value();
  if (!offer) return out;
  out["version"] = offer->version;
  out["currentVersion"] = offer->current_version;
  out["notes"] = offer->notes ? Json(*offer->notes) : Json();
  out["date"] = offer->date ? Json(*offer->date) : Json();
  return out;
}

std::expected<void, std::string> check_update_url(std::string_view url, bool allow_loopback_http) {
  const std::string refused = "Refused the update address " + std::string(url);
  const std::string scheme = lower(url.substr(0, url.find(':') == std::string_view::npos ? 0 : url.find(':') + 3));
  if (scheme == "https://") {
    if (!url_host(url, "https://")) return std::unexpected(refused + " (no host)");
    return {};
  }
  if (scheme == "http://") {
    const auto host = url_host(url, "http://");
    if (allow_loopback_http && host && loopback_host(*host)) return {};
    return std::unexpected(refused + " (updates come only over https)");
  }
  return std::unexpected(refused + " (updates come only over https)");
}

bool managed_by_package_manager(const fs::path& file) {
  const fs::path normal = file.lexically_normal();
  auto it = normal.begin();
  if (it == normal.end() || *it != "/") return false;
  if (++it == normal.end() || *it != "usr") return false;
  return ++it != normal.end() && *it != "local";
}

Updater::Updater(HttpClient& http, UpdaterSettings settings) : http_(http), settings_(std::move(settings)) {}

std::expected<std::optional<UpdateOffer>, std::string> Updater::check() {
  if (settings_.endpoint.empty() || settings_.public_key.empty()) return std::nullopt;  // no updates in this build
  if (auto key = core::minisign::parse_public_key(settings_.public_key); !key) {
    return std::unexpected("The update key of this build is unusable (" + key.error() + ")");
  }
  if (auto here = can_update_here(settings_.executable); !here) return std::unexpected(here.error());
  if (auto url = check_update_url(settings_.endpoint, settings_.allow_loopback_http); !url) return std::unexpected(url.error());
  const auto current = core::update::parse_version(settings_.current_version);
  if (!current) return std::unexpected("The running version is unreadable (" + current.error() + ")");

  auto response = http_.send({.url = settings_.endpoint});
  if (!response) return std::unexpected("Update check failed (" + response.error() + ")");
  if (response->status != 200) {
    return std::unexpected("Update check failed (the update server answered HTTP " + std::to_string(response->status) + ")");
  }
  auto release = core::update::parse_release(response->body);
  if (!release) return std::unexpected("The update server sent malformed data (" + release.error() + ")");

  std::optional<UpdateOffer> offer;
  if (release->version > *current) {
    const auto build = release->platforms.find(settings_.platform);
    if (build == release->platforms.end()) {
      return std::unexpected("TWLauncher " + release->version.text + " has no build for this system (" +
                             settings_.platform + ")");
    }
    if (auto url = check_update_url(build->second.url, settings_.allow_loopback_http); !url) return std::unexpected(url.error());
    if (auto sig = core::minisign::parse_signature(build->second.signature); !sig) {
      return std::unexpected("The update server sent malformed data (" + sig.error() + ")");
    }
    offer = UpdateOffer{.version = release->version.text,
                        .current_version = settings_.current_version,
                        .notes = release->notes,
                        .date = release->date,
                        .url = build->second.url,
                        .signature = build->second.signature};
  }
  std::lock_guard lock(mu_);
  pending_ = offer;
  return offer;
}

std::expected<void, std::string> Updater::install(const EventFn& on_event) {
  std::optional<UpdateOffer> offer;
  {
    std::lock_guard lock(mu_);
    offer = pending_;
  }
  if (!offer) return std::unexpected("No update pending.");
  if (installing_.exchange(true)) return std::unexpected("An update is already being installed.");
  auto result = install_offer(*offer, on_event);
  installing_ = false;
  if (result) {
    std::lock_guard lock(mu_);
    pending_.reset();
  }
  return result;
}

std::expected<void, std::string> Updater::install_offer(const UpdateOffer& offer, const EventFn& on_event) {
  const auto key = core::minisign::parse_public_key(settings_.public_key);
  if (!key) return std::unexpected("The update key of this build is unusable (" + key.error() + ")");
  const auto signature = core::minisign::parse_signature(offer.signature);
  if (!signature) return std::unexpected("The update server sent malformed data (" + signature.error() + ")");
  if (auto url = check_update_url(offer.url, settings_.allow_loopback_http); !url) return std::unexpected(url.error());
  const fs::path& exe = settings_.executable;
  if (auto here = can_update_here(exe); !here) return std::unexpected(here.error());

  TempFile temp{exe.parent_path() / ("." + exe.filename().string() + ".update-" + random_suffix())};
  auto created = platform::create_new_file(temp.path);
  if (!created) {
    temp.keep = true;  // not ours: whatever stands there is left alone
    return std::unexpected("Cannot install the update (cannot create " + core::path_text(temp.path) + ": " + created.error() + ")");
  }
  temp.file = *created;

  // The download: refused as soon as it is larger than announced or than the cap.
  std::string refusal;
  std::optional<uint64_t> announced;
  uint64_t received = 0, unreported = 0;
  const HttpStreamSink sink{
      .head = [&](long status, const auto& headers) {
        if (status != 200) {
          refusal = "Download failed (the server answered HTTP " + std::to_string(status) + ")";
          return false;
        }
        announced = content_length(headers);
        if (announced && *announced > settings_.max_download) {
          refusal = "Download refused (the update is larger than " + mib(settings_.max_download) + ")";
          return false;
        }
        on_event(Json{{"event", "Started"}, {"data", Json{{"contentLength", announced ? Json(*announced) : Json()}}}});
        return true;
      },
      .chunk = [&](std::string_view chunk) {
        received += chunk.size();
        if (announced && received > *announced) {
          refusal = "Download refused (more data than the announced " + std::to_string(*announced) + " bytes)";
          return false;
        }
        if (received > settings_.max_download) {
          refusal = "Download refused (the update is larger than " + mib(settings_.max_download) + ")";
          return false;
        }
        if (std::fwrite(chunk.data(), 1, chunk.size(), temp.file) != chunk.size()) {
          refusal = "Cannot install the update (writing " + temp.path.string() + " failed: " + std::strerror(errno) + ")";
          return false;
        }
        unreported += chunk.size();
        if (unreported >= kProgressStep) {
          on_event(Json{{"event", "Progress"}, {"data", Json{{"chunkLength", unreported}}}});
          unreported = 0;
        }
        return true;
      }};
  const auto streamed = http_.stream({.url = offer.url, .timeout = kDownloadTimeout}, sink);
  if (!refusal.empty()) return std::unexpected(refusal);
  if (!streamed) return std::unexpected("Download failed (" + streamed.error() + ")");
  if (unreported > 0) on_event(Json{{"event", "Progress"}, {"data", Json{{"chunkLength", unreported}}}});
  if (announced && received != *announced) {
    return std::unexpected("Download failed (it ended after " + std::to_string(received) + " of " +
                           std::to_string(*announced) + " bytes)");
  }
  const bool closed = std::fclose(temp.file) == 0;
  temp.file = nullptr;
  if (!closed) return std::unexpected("Cannot install the update (writing " + temp.path.string() + " failed)");
  on_event(Json{{"event", "Finished"}});

  // What is checked is what is on disk, the very file that will be renamed into place.
  const auto data = read_all(temp.path);
  if (!data) return std::unexpected("Cannot install the update (" + data.error() + ")");
  if (auto verified = core::minisign::verify(*key, *signature, *data); !verified) {
    return std::unexpected("The update was refused: " + verified.error() + ". Nothing was changed.");
  }

  std::error_code ec;
  const auto mode = fs::status(exe, ec).permissions();
  if (!ec) fs::permissions(temp.path, mode, ec);
  if (ec) return std::unexpected("Cannot install the update (" + ec.message() + ")");
  if (auto flushed = platform::flush_to_disk(temp.path); !flushed) {
    return std::unexpected("Cannot install the update (" + flushed.error() + ")");
  }
  fs::rename(temp.path, exe, ec);
  if (ec) return std::unexpected("Cannot install the update (" + ec.message() + ")");
  temp.keep = true;
  (void)platform::flush_to_disk(exe.parent_path().empty() ? fs::path(".") : exe.parent_path());
  return {};
}

}  // namespace tw::app
