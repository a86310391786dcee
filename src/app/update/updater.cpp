/*
 * Finds a newer release through the update manifest, keeps it as the pending offer under a mutex,
 * and installs that offer on request. The install streams the build into a new file beside what it
 * replaces, following redirects itself, then verifies the signature over the bytes on disk and the
 * release named in the signed comment. Only when both hold is the file swapped in, or the archive
 * handed to the bundle install. Failures come back as error text, and a download that did not
 * become the executable is removed on the way out.
 */
#include "app/update/updater.hpp"

#include "app/update/bundle_install.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <vector>

#include "tw/core/minisign.hpp"
#include "tw/core/update_manifest.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/durable_files.hpp"
#include "tw/platform/file_replace.hpp"
#include "tw/platform/new_file.hpp"

namespace tw::app {
namespace fs = std::filesystem;
namespace {

// Given to each stream call anew, so a redirect hop starts with a full limit of its own.
constexpr std::chrono::minutes kDownloadTimeout{15};
// Progress is reported in pieces of at least this size (and once more at the end), so a large
// download does not become thousands of page updates.
constexpr uint64_t kProgressStep = 64 * 1024;
// Redirects followed for the download (each checked like the first address).
constexpr int kMaxRedirects = 5;
// The temporary file's name: "." + the executable's name + this + 16 hex digits.
constexpr std::string_view kTempInfix = ".update-";
// Where a replaced executable that was still running stands until a later start removes it
// (Windows): "." + the executable's name + this + 16 hex digits.
constexpr std::string_view kAsideInfix = ".old-";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host of an absolute http(s) URL (brackets kept for IPv6), or nothing.
std::optional<std::string> url_host(std::string_view url, std::string_view scheme_end) {
  std::string_view rest = url.substr(scheme_end.size());
  // The path, query and fragment go first, so that an '@' or ':' inside them is not taken for part
  // of the host.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // What stands before the last '@' is user information, not the host: "localhost@other:80" yields
  // "other", so a user name cannot pass as a loopback host.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // An IPv6 address contains colons itself, so it is cut at its bracket and not at the first ':'.
  // A port after the bracket is dropped.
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

// Relies on header names arriving in lower case. The first match decides, and a value that is not
// wholly a number, such as "12, 12", counts as no announcement at all, which leaves only the size
// cap to limit the download.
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

// Whole units, rounded down: the default cap of 512 * 1024 * 1024 bytes reads "512 MB".
std::string mib(uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

// Zero-padded to exactly 16 digits (17 bytes with the terminator), because
// remove_stale_temporaries recognises leftovers by that exact length.
std::string random_suffix() {
  std::random_device rd;
  std::uniform_int_distribution<uint64_t> dist;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(dist(rd)));
  return text;
}

// "." + the name of `exe` + `infix` + 16 random hex digits, beside `exe`.
fs::path sibling_name(const fs::path& exe, std::string_view infix) {
  // Staying in the same folder keeps the new file on the same file system as `exe`, so that it can
  // be renamed into place. For "app" and kTempInfix the name is ".app.update-" and 16 digits.
  return exe.parent_path() / core::path_from_utf8("." + core::path_text(exe.filename()) + std::string(infix) + random_suffix());
}

// Removes the temporary file unless it was renamed into place.
struct TempFile {
  fs::path path;
  // Non-null only while the file is open. install_offer clears it after its own fclose, so that
  // the destructor does not close it a second time.
  std::FILE* file = nullptr;
  bool keep = false;
  ~TempFile() {
    // Closed before the removal, since Windows normally refuses to delete a file that is still
    // open.
    if (file) std::fclose(file);
    if (!keep) {
      std::error_code ec;
      fs::remove(path, ec);
    }
  }
};

// Checks the signature over the file as it lies on disk, read in blocks.
std::expected<void, std::string> verify_file(const core::minisign::PublicKey& key,
                                             const core::minisign::Signature& signature, const fs::path& path) {
  auto verifier = core::minisign::StreamVerifier::start(key, signature);
  if (!verifier) return std::unexpected(verifier.error());
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  // The last read usually comes up short: the stream then tests false, but gcount still holds the
  // bytes to hash. A file of 2.5 MiB goes through as 1, 1 and 0.5 MiB, and the next read gets
  // nothing and ends the loop.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    verifier->update(std::span(reinterpret_cast<const unsigned char*>(block.data()), static_cast<size_t>(in.gcount())));
  }
  // A file that could not be opened never reaches end of file, so the eof test catches that too.
  // install_offer looks for the opening words "Cannot install" to tell a read error from a bad
  // signature, so keep them.
  if (in.bad() || !in.eof()) return std::unexpected("Cannot install the update (cannot read " + core::path_text(path) + ")");
  return verifier->finish();
}

// Where a redirect's Location points, from `base`: an absolute http(s) address or a path on
// the same host; anything else is refused.
std::optional<std::string> redirect_target(const std::string& base, std::string_view location) {
  const std::string scheme = lower(location.substr(0, std::min<size_t>(location.size(), 8)));
  if (scheme.starts_with("https://") || scheme.starts_with("http://")) return std::string(location);
  // "//other/x" looks like a path but names another host, so it is refused along with relative
  // paths like "next" and the empty string that stands for a missing Location.
  if (!location.starts_with('/') || location.starts_with("//")) return std::nullopt;
  const auto host_start = base.find("://");
  if (host_start == std::string::npos) return std::nullopt;
  // The search starts after "://" so that its slashes do not count as the path. From a base on
  // "host/a/b", the location "/c" leads to "host/c"; a base without a path is kept whole.
  const auto path_start = base.find_first_of("/?#", host_start + 3);
  return base.substr(0, path_start) + std::string(location);
}

std::optional<std::string> header(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (n == name) return v;
  }
  return std::nullopt;
}

// A copy that the system's own tools installed, or that this user cannot replace, is theirs to
// update: the player is told which tool that is on this system.
std::expected<void, std::string> can_update_here(const fs::path& exe) {
  // Asked both by check, before any request goes out, and again by install_offer, before the
  // download. For a bundle the path given is the one from `replaced()`, a file inside the folder.
  const bool package = platform::system_installer() == platform::SystemInstaller::package_manager;
  const std::string lead = package
      ? "This copy of TWLauncher cannot update itself: update it through the system's package manager"
      : "Installed for all users: update through the installer";
  // Comes before the replaceability test, so a copy in the system's tree is refused even when this
  // user could write there.
  if (platform::in_system_install_tree(exe)) {
    return std::unexpected(lead + " (" + core::path_text(exe) + (package ? " belongs to it)." : " lies in Program Files)."));
  }
  if (auto ok = platform::check_replaceable(exe); !ok) return std::unexpected(lead + " (" + ok.error() + ").");
  return {};
}

}  // namespace

std::expected<void, std::string> check_release_comment(std::string_view comment, std::string_view offered_version,
                                                       std::string_view current_version, std::string_view platform) {
  const std::string lead = "The update was refused: its signature names ";
  std::vector<std::string_view> words;
  // Splits at single spaces. The `<=` lets a trailing space yield an empty last word, and a double
  // space yields an empty one in the middle, so both make the count differ from 3 and the comment
  // is refused.
  for (size_t start = 0; start <= comment.size();) {
    const size_t space = std::min(comment.find(' ', start), comment.size());
    words.push_back(comment.substr(start, space - start));
    start = space + 1;
  }
  if (words.size() != 3 || words[0] != "twlauncher") {
    return std::unexpected(lead + "no release (\"" + std::string(comment) + "\"). Nothing was changed.");
  }
  const auto named = core::update::parse_version(words[1]);
  const auto offered = core::update::parse_version(offered_version);
  const auto current = core::update::parse_version(current_version);
  // A version that cannot be parsed, on any of the three sides, is refused here with the same
  // message as a mismatch.
  if (!named || !offered || !current || *named != *offered) {
    return std::unexpected(lead + "version " + std::string(words[1]) + ", not the offered " + std::string(offered_version) +
                           ". Nothing was changed.");
  }
  // check() made this comparison on the unsigned reply; here it is made on the signed name. An
  // equal version is refused as well, so a validly signed older build cannot be put in place.
  if (!(*named > *current)) {
    return std::unexpected(lead + "version " + std::string(words[1]) + ", which is not newer than the running " +
                           std::string(current_version) + ". Nothing was changed.");
  }
  // Compared as exact text, so "linux-x86_64-portable" does not pass for "linux-x86_64": an
  // archive would otherwise land where an executable belongs.
  if (words[2] != platform) {
    return std::unexpected(lead + "the build for " + std::string(words[2]) + ", not for this system (" +
                           std::string(platform) + "). Nothing was changed.");
  }
  return {};
}

Json offer_json(const std::optional<UpdateOffer>& offer, bool configured) {
  Json out = Json::object();
  out["available"] = offer.has_value();
  if (!configured) out["configured"] = false;
  if (!offer) return out;
  out["version"] = offer->version;
  out["currentVersion"] = offer->current_version;
  // Absent notes or date stay in the record as null, so an offer has the same keys whatever the
  // release gives.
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

Updater::Updater(HttpClient& http, UpdaterSettings settings) : http_(http), settings_(std::move(settings)) {
  // install_offer names a bundle's download after the folder and puts it beside that folder, so
  // the same cleanup works with the folder's path. It runs before this object can start a download
  // of its own.
  if (settings_.bundle) {
    remove_stale_temporaries(*settings_.bundle);
    remove_stale_bundles(*settings_.bundle);
  } else if (!settings_.executable.empty()) {
    remove_stale_temporaries(settings_.executable);
  }
}

void remove_stale_temporaries(const fs::path& exe) {
  const std::string own = "." + core::path_text(exe.filename());
  const auto ours = [&](const std::string& name) {
    for (const std::string_view infix : {kTempInfix, kAsideInfix}) {
      const std::string prefix = own + std::string(infix);
      // The length must fit exactly and the tail must be hex digits, so a user's file that merely
      // starts alike, such as ".app.update-notes", is left alone.
      if (name.size() == prefix.size() + 16 && name.starts_with(prefix) &&
          std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                      [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        return true;
      }
    }
    return false;
  };
  std::error_code ec;
  // A bare file name has an empty parent path, which cannot be listed, hence ".". If the folder
  // cannot be read, the cleanup is silently skipped: it must not keep the launcher from starting.
  fs::directory_iterator it(exe.parent_path().empty() ? fs::path(".") : exe.parent_path(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!ours(core::path_text(it->path().filename()))) continue;
    std::error_code entry_ec;
    // symlink_status does not follow links, so a link with a matching name is not taken for a
    // plain file and stays.
    if (!fs::is_regular_file(it->symlink_status(entry_ec))) continue;  // ours are plain files
    // A replaced executable whose process still runs cannot be removed yet: the next start will.
    fs::remove(it->path(), entry_ec);
  }
}

// Local conditions are tested first, so a copy that could not be updated is told so without a
// request. An early return leaves `pending_` as it was: after a failed check the previous offer
// can still be installed.
std::expected<std::optional<UpdateOffer>, std::string> Updater::check() {
  if (!configured()) return std::nullopt;  // no updates in this build
  if (auto key = core::minisign::parse_public_key(settings_.public_key); !key) {
    return std::unexpected("The update key of this build is unusable (" + key.error() + ")");
  }
  if (auto here = can_update_here(replaced()); !here) return std::unexpected(here.error());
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
  // Strictly newer: for an equal or older release `offer` stays empty. A release without a build
  // for this platform is an error only when it would have been offered.
  if (release->version > *current) {
    const auto build = release->platforms.find(settings_.platform);
    if (build == release->platforms.end()) {
      return std::unexpected("TWLauncher " + release->version.text + " has no build for this system (" +
                             settings_.platform + ")");
    }
    // Address and signature format are tested now so that the page is not offered something the
    // install would turn down; install_offer tests both again.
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
  // Locked only once the network work is over, so an install does not wait for the server. An
  // empty `offer` is stored too and clears one found earlier.
  std::lock_guard lock(mu_);
  pending_ = offer;
  return offer;
}

std::expected<void, std::string> Updater::install(const EventFn& on_event) {
  std::optional<UpdateOffer> offer;
  {
    // Works on a copy, so a check that finishes during the download cannot change the address or
    // signature in use.
    std::lock_guard lock(mu_);
    offer = pending_;
  }
  if (!offer) return std::unexpected("No update pending.");
  // exchange sets the flag and tells its former value in one step, so of two simultaneous calls
  // only one gets through. The refused one returns without clearing the flag, which belongs to the
  // running install.
  if (installing_.exchange(true)) return std::unexpected("An update is already being installed.");
  auto result = install_offer(*offer, on_event);
  installing_ = false;
  // After a failure the offer stays pending, so the install can be tried again without a new
  // check.
  if (result) {
    std::lock_guard lock(mu_);
    pending_.reset();
  }
  return result;
}

std::expected<void, std::string> Updater::install_offer(const UpdateOffer& offer, const EventFn& on_event) {
  // Key, signature format, address and place are settled before a file is created or a byte
  // requested.
  const auto key = core::minisign::parse_public_key(settings_.public_key);
  if (!key) return std::unexpected("The update key of this build is unusable (" + key.error() + ")");
  const auto signature = core::minisign::parse_signature(offer.signature);
  if (!signature) return std::unexpected("The update server sent malformed data (" + signature.error() + ")");
  if (auto url = check_update_url(offer.url, settings_.allow_loopback_http); !url) return std::unexpected(url.error());
  const fs::path& exe = settings_.executable;
  if (auto here = can_update_here(replaced()); !here) return std::unexpected(here.error());

  // The download lies beside what it replaces: the executable, or the bundle's folder.
  TempFile temp{sibling_name(settings_.bundle ? *settings_.bundle : exe, kTempInfix)};
  auto created = platform::create_new_file(temp.path);
  if (!created) {
    temp.keep = true;  // not ours: whatever stands there is left alone
    return std::unexpected("Cannot install the update (cannot create " + core::path_text(temp.path) + ": " + created.error() + ")");
  }
  temp.file = *created;

  // The download: refused as soon as it is larger than announced or than the cap. Redirects
  // are followed by hand, at most kMaxRedirects, each target checked like the first address
  // (https only outside tests).
  std::string refusal;
  std::optional<uint64_t> announced;
  // Set by the head callback when the answer is a redirect; an empty string means one without a
  // Location.
  std::optional<std::string> redirect;
  uint64_t received = 0, unreported = 0;
  const HttpStreamSink sink{
      .head = [&](long status, const auto& headers) {
        // 304 is no redirect to follow, so it falls through to the refusal of anything but 200.
        if (status >= 300 && status < 400 && status != 304) {
          redirect = header(headers, "location").value_or("");
          return false;
        }
        if (status != 200) {
          refusal = "Download failed (the server answered HTTP " + std::to_string(status) + ")";
          return false;
        }
        announced = content_length(headers);
        if (announced && *announced > settings_.max_download) {
          refusal = "Download refused (the update is larger than " + mib(settings_.max_download) + ")";
          return false;
        }
        // Sent only for an answer that will be downloaded, so redirect hops stay invisible to the
        // page. The length is null when none was announced.
        on_event(Json{{"event", "Started"}, {"data", Json{{"contentLength", announced ? Json(*announced) : Json()}}}});
        return true;
      },
      .chunk = [&](std::string_view chunk) {
        // Counted before it is written, so a chunk that crosses a limit never reaches the file:
        // with 100 bytes announced and 90 received, a chunk of 20 makes 110 and is refused.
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
          refusal = "Cannot install the update (writing " + core::path_text(temp.path) + " failed: " + std::strerror(errno) + ")";
          return false;
        }
        unreported += chunk.size();
        // With chunks of 16 KiB every fourth one sends an event. A download of 100 KiB reports 64
        // KiB here and the other 36 after the stream has ended.
        if (unreported >= kProgressStep) {
          on_event(Json{{"event", "Progress"}, {"data", Json{{"chunkLength", unreported}}}});
          unreported = 0;
        }
        return true;
      }};
  std::string url = offer.url;
  std::expected<void, std::string> streamed;
  // `redirects` counts those already followed. Five may be followed, which makes at most six
  // requests; a redirect in the sixth answer is the error.
  for (int redirects = 0;; ++redirects) {
    // Without the reset, the previous hop's redirect would make the final 200 look like another
    // one.
    redirect.reset();
    // Stored bytes exactly: a host that compresses on the fly must not change what is counted
    // and checked.
    streamed = http_.stream({.url = url, .timeout = kDownloadTimeout, .identity_encoding = true}, sink);
    if (!redirect) break;
    if (redirects == kMaxRedirects) return std::unexpected("Download failed (more than " + std::to_string(kMaxRedirects) + " redirects)");
    // Resolved against the current address, not the offer's, because a bare path refers to the
    // host that sent it.
    const auto next = redirect_target(url, *redirect);
    if (!next) return std::unexpected("Download failed (a redirect to \"" + *redirect + "\" was refused)");
    if (auto allowed = check_update_url(*next, settings_.allow_loopback_http); !allowed) {
      return std::unexpected("Download failed (" + allowed.error() + ")");
    }
    url = *next;
  }
  // Looked at before `streamed`: when a callback stopped the transfer, this text holds the actual
  // reason.
  if (!refusal.empty()) return std::unexpected(refusal);
  if (!streamed) return std::unexpected("Download failed (" + streamed.error() + ")");
  if (unreported > 0) on_event(Json{{"event", "Progress"}, {"data", Json{{"chunkLength", unreported}}}});
  if (announced && received != *announced) {
    return std::unexpected("Download failed (it ended after " + std::to_string(received) + " of " +
                           std::to_string(*announced) + " bytes)");
  }
  // Closing writes out what stdio still buffers, so it can be the first to notice a full disk, and
  // it must come before the file is read back for the signature.
  const bool closed = std::fclose(temp.file) == 0;
  temp.file = nullptr;
  if (!closed) return std::unexpected("Cannot install the update (writing " + core::path_text(temp.path) + " failed)");
  on_event(Json{{"event", "Finished"}});

  // What is checked is what is on disk, the very file that will be renamed into place.
  if (auto verified = verify_file(*key, *signature, temp.path); !verified) {
    if (verified.error().starts_with("Cannot install")) return std::unexpected(verified.error());
    return std::unexpected("The update was refused: " + verified.error() + ". Nothing was changed.");
  }
  // The reply's version number is unsigned; only the signed comment says which release and
  // which system these bytes are, so an old or foreign build cannot pass as a newer one.
  if (auto bound = check_release_comment(signature->trusted_comment, offer.version, settings_.current_version,
                                         settings_.platform);
      !bound) {
    return std::unexpected(bound.error());
  }

  // `temp.keep` stays false here, so the archive is removed whether the bundle install succeeds or
  // fails.
  if (settings_.bundle) return install_bundle(temp.path, *settings_.bundle);

  // A newly created file does not have the old executable's mode; without this copy the new build
  // might not be startable.
  std::error_code ec;
  const auto mode = fs::status(exe, ec).permissions();
  if (!ec) fs::permissions(temp.path, mode, ec);
  if (ec) return std::unexpected("Cannot install the update (" + ec.message() + ")");
  // The content is flushed before the swap, so that a power cut does not leave the executable's
  // name on a file whose data was never written.
  if (auto flushed = platform::sync_path(temp.path); !flushed) {
    return std::unexpected("Cannot install the update (" + flushed.error() + ")");
  }
  if (auto replaced = platform::replace_executable(temp.path, exe, sibling_name(exe, kAsideInfix)); !replaced) {
    return std::unexpected("Cannot install the update (" + replaced.error() + ")");
  }
  // The temporary name is now gone, so there is nothing left to remove. The folder sync after this
  // is best effort: the swap has happened, and its failure would not undo it.
  temp.keep = true;
  (void)platform::sync_path(exe.parent_path().empty() ? fs::path(".") : exe.parent_path());
  return {};
}

}  // namespace tw::app
