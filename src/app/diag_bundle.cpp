#include "app/diag_bundle.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "app/file_bytes.hpp"
#include "app/log_sessions.hpp"
#include "app/shared_state.hpp"
#include "app/zip_writer.hpp"
#include "tw/core/utf8.hpp"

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

// Regular files directly inside `session` whose names are valid UTF-8, sorted by name so the
// archive does not depend on listing order. Links are left out like subfolders: a link in the
// game's logs folder could point anywhere on the player's disk.
std::vector<fs::path> session_files(const fs::path& session) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(session, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!fs::is_regular_file(it->symlink_status(entry_ec))) continue;
    if (!core::is_valid_utf8(core::path_text(it->path().filename()))) continue;
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void add_sessions(const SharedState& state, ZipWriter& zip) {
  const auto logs = game_logs_dir(state);
  if (!logs) return;
  const auto sessions = list_log_sessions(*logs);
  const size_t count = std::min(sessions.size(), kBundledSessions);
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = sessions[i].dirName;
    for (const fs::path& file : session_files(*logs / name)) {
      auto bytes = read_file_bytes(file);
      if (!bytes) continue;  // vanished or unreadable: the bundle holds what could be read
      (void)zip.add(name + "/" + core::path_text(file.filename()), std::move(*bytes));
    }
  }
}

}  // namespace

std::string bundle_file_name(const platform::Platform::LocalTime& t) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return std::string("TWLauncher-diagnostics-") + stamp + ".zip";
}

std::string redacted_config_text(AppConfig config) {
  if (config.battlemetricsToken) config.battlemetricsToken = kRedactedToken;
  return to_json(config).dump(2) + "\n";
}

std::expected<fs::path, std::string> export_diag_bundle(const SharedState& state,
                                                        std::chrono::system_clock::time_point now) {
  const auto folder = destination_folder(*state.platform);
  if (!folder) return std::unexpected(std::string(kNoBundleFolderMessage));
  const fs::path path = *folder / bundle_file_name(state.platform->local_time(now));

  auto zip = ZipWriter::create(path);
  if (!zip) return std::unexpected("Cannot create bundle file (" + zip.error() + ")");

  // The lock is held only for the copy inside snapshot().
  if (auto added = zip->add("config.json", redacted_config_text(state.config.snapshot())); !added) {
    return std::unexpected("Zip write failed (" + added.error() + ")");
  }
  add_sessions(state, *zip);
  if (auto done = zip->finish(); !done) return std::unexpected("Could not finalize bundle (" + done.error() + ")");
  return path;
}

}  // namespace tw::app
