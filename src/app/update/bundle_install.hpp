// Putting a new portable bundle in the place of the running one. The release is a zstd tar of
// one folder "twlauncher/" (see scripts/make-portable); its signature is checked before this is
// called. It is unpacked into ".<name>.new-<16 hex>" beside the bundle, checked to be a bundle,
// then the running bundle is renamed aside to ".<name>.old-<16 hex>" and the new one renamed
// into its place, so the path a player or Steam starts always holds one whole bundle. The
// running process keeps its files in the folder set aside; the next start removes it.
//
// Unpacking never leaves the new folder: entries are relative, without "." or "..", under
// "twlauncher/"; a symbolic link may point only inside the bundle, and no entry is written
// through one; every file and folder is created anew. On any failure the running bundle is left
// as it was and what was unpacked is removed.
//
// Thread safety: one install at a time (the updater's own guard); plain file-system work.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tw::app {

// Error: "Cannot install the update (…)" with what failed.
std::expected<void, std::string> install_bundle(const std::filesystem::path& archive, const std::filesystem::path& bundle);

// Removes what earlier updates left beside `bundle`: the folder set aside by the last one, and
// an unpacking that never finished. Done at start.
void remove_stale_bundles(const std::filesystem::path& bundle);

}  // namespace tw::app
