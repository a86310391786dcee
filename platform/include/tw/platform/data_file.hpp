// Checking an addon's data file against its manifest, with the file opened the way this OS
// allows safely: never blocking on a FIFO, never following a link out of the addon, reading only
// regular files. The comparison itself is `tw::core::check_manifest_data`.
//
// Plain functions with no shared state; safe on any thread, several calls at once.
#pragma once

#include <expected>
#include <filesystem>

#include "tw/core/manifest.hpp"

namespace tw::platform {

// The file at `path` checked against `manifest`:
//   - the file or a directory on its path does not exist: Missing;
//   - the file is a link: an Io error "a link, not followed";
//   - it is not a regular file (FIFO, device, folder): an Io error "not a regular file";
//   - any other failure to open, measure or read it: an Io error with the system's message;
//   - otherwise what `check_manifest_data` answers, each read told to `observer` when given
//     (which may stop the check: an Io error "cancelled").
std::expected<core::FileCheck, core::AddonError> check_manifest_file(const std::filesystem::path& path,
                                                                     const core::Manifest& manifest,
                                                                     core::ReadObserver* observer = nullptr);

}  // namespace tw::platform
