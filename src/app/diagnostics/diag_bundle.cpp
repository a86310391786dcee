#include "app/diagnostics/diag_bundle.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "app/diagnostics/bundle_texts.hpp"
#include "app/diagnostics/log_sessions.hpp"
#include "app/shared_state.hpp"
#include "app/diagnostics/zip_writer.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/dir_listing.hpp"
#include "tw/platform/file_part.hpp"
#include "tw/platform/home_folder.hpp"

namespace tw::app {
namespace fs = std::filesystem;

namespace {

bool is_dir(const std::optional<fs::path>& p) {
  std::error_code ec;
  return p && fs::is_directory(*p, ec);
}

// The platform may name a folder that was never made (an XDG default); it counts as none.
std::optional<fs::path> destination_folder(const platform::Platform& platform) {
  if (auto downloads = platform.downloads_dir(); is_dir(downloads)) return downloads;
  if (auto desktop = platform.desktop_dir(); is_dir(desktop)) return desktop;
  return std::nullopt;
}

// Names of the regular files directly inside `session` that are valid UTF-8, sorted so the
// archive does not depend on listing order. Links are left out like subfolders: a link in the
// game's logs folder could point anywhere on the player's disk. The listing only chooses the
// names; what is packed is decided again when each file is opened.
std::vector<fs::path> session_files(const fs::path& session) {
  std::vector<fs::path> files;
  const auto entries = platform::list_dir(session);
  if (!entries) return files;
  for (const platform::DirEntry& entry : *entries) {
    if (entry.kind != platform::EntryKind::file) continue;
    if (!core::is_valid_utf8(core::path_text(entry.path.filename()))) continue;
    files.push_back(entry.path.filename());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The home folder as the bundle's texts write it, or "" when there is none.
std::string home_text(const platform::Platform& platform) {
  const auto home = platform::home_folder();
  return home ? platform.display_path(*home) : std::string();
}

// Adds the newest sessions' files, each cut to its last kBundledLogBytes; returns the lines
// of the summary that name what was cut. Neither a session folder nor a file that is a link
// (a junction on Windows) is followed: nothing from outside the logs folder goes in. Each file
// is opened inside its session folder, itself opened without following a link, so swapping
// either for a link while the bundle is made is refused by the open, not by an earlier look.
std::string add_sessions(const SharedState& state, ZipWriter& zip, std::string_view home) {
  std::string cuts;
  const auto logs = game_logs_dir(state);
  if (!logs) return cuts;
  const auto sessions = list_log_sessions(*logs);
  const size_t count = std::min(sessions.size(), kBundledSessions);
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = sessions[i].dirName;
    const fs::path session = *logs / name;
    if (state.platform->dir_link_target(session)) continue;
    for (const fs::path& file : session_files(session)) {
      auto tail = platform::read_file_part(session, file, kBundledLogBytes, platform::FileEnd::tail);
      if (!tail) continue;  // vanished, unreadable or now a link: the bundle holds what could be read
      const std::string entry = name + "/" + core::path_text(file);
      if (tail->cut()) {
        cuts += entry + ": the last " + std::to_string(tail->bytes.size()) + " of " + std::to_string(tail->size) +
                " bytes\n";
      }
      (void)zip.add(entry, tilde_home(std::move(tail->bytes), home));
    }
  }
  return cuts;
}

}  // namespace

std::string bundle_file_name(const platform::Platform::LocalTime& t) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return std::string("TWLauncher-diagnostics-") + stamp + ".zip";
}

std::string redacted_config_text(AppConfig config, std::string_view home) {
  if (config.battlemetricsToken) config.battlemetricsToken = kRedactedToken;
  Json json = to_json(config);
  tilde_home(json, home);
  return json.dump(2) + "\n";
}

std::expected<fs::path, std::string> export_diag_bundle(const SharedState& state,
                                                        std::chrono::system_clock::time_point now) {
  const auto folder = destination_folder(*state.platform);
  if (!folder) return std::unexpected(std::string(kNoBundleFolderMessage));
  const fs::path path = *folder / bundle_file_name(state.platform->local_time(now));

  auto zip = ZipWriter::create(path);
  if (!zip) return std::unexpected("Cannot create bundle file (" + zip.error() + ")");

  // The lock is held only for the copy inside snapshot().
  const std::string home = home_text(*state.platform);
  if (auto added = zip->add("config.json", redacted_config_text(state.config.snapshot(), home)); !added) {
    return std::unexpected("Zip write failed (" + added.error() + ")");
  }
  if (const std::string cuts = add_sessions(state, *zip, home); !cuts.empty()) {
    (void)zip->add(kBundleSummaryEntry, "Logs larger than " + std::to_string(kBundledLogBytes >> 20) +
                                            " MiB are cut to their end:\n" + cuts);
  }
  if (auto done = zip->finish(); !done) return std::unexpected("Could not finalize bundle (" + done.error() + ")");
  return path;
}

}  // namespace tw::app
