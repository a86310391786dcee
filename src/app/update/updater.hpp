// The self-updater: asks the update endpoint for the newest release, offers it when it is newer
// than the running package, and installs it by downloading the build for this system beside
// the executable, checking its minisign signature against the key built into the program (and
// that the signature's trusted comment names this very release and system, "linux-x86_64" or
// "windows-x86_64"), and putting it in the executable's place (platform::replace_executable).
// On Linux it is renamed over the executable: the running process keeps its open file. Windows
// cannot overwrite a running image, so the running executable is first renamed away to
// ".<name>.old-<16 hex digits>" beside it and the new build renamed into its place. Either way
// the next start runs the new build, and that start removes what is left beside it: the renamed
// old executable, and the temporary download of an install that never finished.
//
// A build without an endpoint or a key offers nothing and never touches the network. Plain
// http is refused for the endpoint and the download (and for each of at most 5 redirects the
// download follows), except for loopback addresses when the settings allow it (only the
// devhost and tests do). The build is asked for without any transfer encoding, and only
// prehashed signatures are accepted, so the file is checked in blocks, never held whole. An
// executable that this user cannot replace, or one where the system's own installation tool
// keeps programs, is never touched: the check says to update through that tool instead (Linux:
// the package manager, for /usr outside /usr/local; Windows: the installer, for Program Files).
//
// Thread safety: `check` and `install` may be called from any thread; one install runs at a
// time (a second is refused while one runs).
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/http/http_client.hpp"
#include "app/json.hpp"

namespace tw::app {

struct UpdaterSettings {
  // Empty endpoint or key: no updates in this build.
  std::string endpoint;
  std::string public_key;  // minisign key: key line, .pub text, or base64 of the .pub text
  std::filesystem::path executable;  // the file an update replaces
  // Running from the portable bundle: the folder an update replaces as a whole, from an
  // archive of the new bundle (platform "linux-x86_64-portable"; see bundle_install.hpp).
  std::optional<std::filesystem::path> bundle;
  std::string current_version;       // the package version the release is compared with
  std::string platform = "linux-x86_64";
  bool allow_loopback_http = false;
  uint64_t max_download = 512ull * 1024 * 1024;
};

struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::string url;
  std::string signature;
};

// What the page's `checkUpdate` answers: {available:false} or {available:true, version,
// currentVersion, notes, date}; a build without updates says so: {available:false, configured:false}.
Json offer_json(const std::optional<UpdateOffer>& offer, bool configured = true);

// http(s) URLs only; plain http only to a loopback host and only when `allow_loopback_http`.
std::expected<void, std::string> check_update_url(std::string_view url, bool allow_loopback_http);

// A release signature's trusted comment reads "twlauncher <version> <platform>". Success when
// it names `offered_version` (compared as numbers), that version is newer than
// `current_version`, and `platform` is the one named; otherwise an error saying which.
std::expected<void, std::string> check_release_comment(std::string_view comment, std::string_view offered_version,
                                                       std::string_view current_version, std::string_view platform);

// Removes what earlier installs left beside `exe`: the plain files named like the temporary
// download (an install that never finished: a crash, a power cut) or like a replaced executable
// set aside while it ran (Windows). One still running stays for a later start. Done when an
// Updater is made, at start.
void remove_stale_temporaries(const std::filesystem::path& exe);

class Updater {
 public:
  // One event of an install, as the page's download callback receives it:
  // {"event":"Started","data":{"contentLength":N|null}}, {"event":"Progress","data":{"chunkLength":N}},
  // {"event":"Finished"}.
  using EventFn = std::function<void(const Json& event)>;

  Updater(HttpClient& http, UpdaterSettings settings);

  // Nothing when there is no newer release. Keeps an offer for `install`.
  std::expected<std::optional<UpdateOffer>, std::string> check();

  // Downloads, verifies and installs the offer of the last check. On any failure the executable
  // is left as it was and the temporary file is removed.
  std::expected<void, std::string> install(const EventFn& on_event);

  const UpdaterSettings& settings() const { return settings_; }

  // Whether this build has an update endpoint and key at all (the page says so when not).
  bool configured() const { return !settings_.endpoint.empty() && !settings_.public_key.empty(); }

 private:
  std::expected<void, std::string> install_offer(const UpdateOffer& offer, const EventFn& on_event);
  // The file whose replaceability decides whether this copy may update itself.
  std::filesystem::path replaced() const {
    return settings_.bundle ? *settings_.bundle / ".portable" : settings_.executable;
  }

  HttpClient& http_;
  const UpdaterSettings settings_;
  std::mutex mu_;  // guards pending_
  std::optional<UpdateOffer> pending_;
  std::atomic<bool> installing_{false};
};

}  // namespace tw::app
