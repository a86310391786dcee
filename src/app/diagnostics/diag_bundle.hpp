// The diagnostics bundle: one ZIP file a player can attach to a support request, holding the
// launcher's configuration (the BattleMetrics token blanked out) and every file of the three
// newest game log sessions. It goes to the Downloads folder, or the Desktop when there is
// none, as "TWLauncher-diagnostics-YYYYMMDD-hhmmss.zip" (local time); a bundle of the same
// second is replaced.
//
// Entries, in this order:
//   "config.json"          the in-memory configuration, pretty-printed (two spaces)
//   "<session>/<file>"     each regular file directly inside each of the three newest
//                          session folders, at most its last 8 MiB (subfolders, links and
//                          session folders that are links are not packed)
//   "summary.txt"          only when a log was cut: which, and how much of it went in
// The player's home folder is written as "~" in the configuration and in the logs.
// Entry format: see zip_writer.hpp (DEFLATE, 1980-01-01 00:00:00, mode 0644).
//
// Thread safety: reads SharedState through its locks (the configuration only for a copy);
// safe on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "app/config/config_store.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {

struct SharedState;

inline constexpr char kNoBundleFolderMessage[] = "No Downloads or Desktop folder found.";
inline constexpr char kRedactedToken[] = "<redacted>";
// How many of the newest log sessions go into a bundle.
inline constexpr size_t kBundledSessions = 3;
// How much of each log goes in, from its end: a runaway console log must not make a bundle
// too large to attach, or exhaust memory while it is packed.
inline constexpr uint64_t kBundledLogBytes = uint64_t{8} << 20;
inline constexpr char kBundleSummaryEntry[] = "summary.txt";

// "TWLauncher-diagnostics-" + "%Y%m%d-%H%M%S" of `local` + ".zip".
std::string bundle_file_name(const platform::Platform::LocalTime& local);

// The text of the bundle's "config.json": `config` as the configuration file lays it out,
// except that a present token (even an empty one) reads "<redacted>" (an absent one stays
// null) and `home` in any path reads "~".
std::string redacted_config_text(AppConfig config, std::string_view home = {});

// Writes the bundle as of `now` and returns its path. A folder counts only when it exists.
// Errors: kNoBundleFolderMessage, "Cannot create bundle file (TEXT)", "Zip write failed (TEXT)"
// (the configuration entry), "Could not finalize bundle (TEXT)". Log files that cannot be
// read or added are left out without a message. The bundle appears under its name only when
// complete: a failed export (a full disk) leaves no file a player could send in its place.
std::expected<std::filesystem::path, std::string> export_diag_bundle(const SharedState& state,
                                                                     std::chrono::system_clock::time_point now);

}  // namespace tw::app
