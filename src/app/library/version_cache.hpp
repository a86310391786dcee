// The version cache of the mod library: <library>/cache/mods/<GUID>/<version>, one snapshot
// directory per mod and version, made of hard links to the installed addon's files (a full copy
// only where a hard link cannot be made). The cache only grows; a snapshot, once in place, is
// never refreshed or removed.
//
// A pass builds each snapshot in a numbered folder under <cache>/.partial, flushes the file
// system once, then renames each to <GUID>/<version>, so an interrupted or failed build never
// leaves a half snapshot where activation would take it for a whole one, and no failure removes
// a finished one.
//
// Thread safety: `snapshot_installed` holds the given mutex for the whole pass, so passes of
// concurrent activations run one after another; other functions are plain file-system work.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tw::platform {
class Platform;
}

namespace tw::app {

// One addon directory found in an addons root.
struct InstalledMod {
  std::filesystem::path dir;  // as listed under its root
  std::string dir_name;       // the folder's own name
  std::string version;        // the version in use; may be empty
};

// Upper-case GUID (as read_addon gives it) to its directory.
using InstalledMods = std::map<std::string, InstalledMod>;

// Every addon directory of `roots`, taken in order (a later entry with the same GUID replaces an
// earlier one, so the last root wins). Entries that are not directories (links to directories
// count), whose names are not UTF-8 or mark a quarantined copy, or that do not read as an addon,
// are skipped; a root that cannot be listed adds nothing.
InstalledMods scan_installed_mods(const std::vector<std::filesystem::path>& roots);

// Copies the tree `from` into the new directory `to` (its parent must exist): directories that
// are not links are recreated, everything else gets a hard link (or a copy). Stops at the first
// failure with the system's text; what was made so far stays for the caller to remove.
std::expected<void, std::string> copy_as_hard_links(const platform::Platform& platform,
                                                    const std::filesystem::path& from,
                                                    const std::filesystem::path& to);

// Snapshots every mod of `mods` with a version into `cache_dir`/<GUID>/<version> unless that
// directory exists. A GUID or version that is not a single safe path component is skipped.
// Returns one warning per mod that got no snapshot:
//   "Cache snapshot failed for {GUID} ({error})"
std::vector<std::string> snapshot_installed(const platform::Platform& platform, std::mutex& pass_mutex,
                                            const InstalledMods& mods, const std::filesystem::path& cache_dir);

}  // namespace tw::app
