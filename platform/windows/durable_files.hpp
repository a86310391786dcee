// Writing through to the disk on Windows: FlushFileBuffers on a file, or on a directory opened
// with FILE_FLAG_BACKUP_SEMANTICS (NTFS then commits the directory's entries).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "tw/platform/platform.hpp"

namespace tw::platform::win {

std::expected<void, std::string> write_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Flushes the file or directory at `path` itself (a link is not followed).
std::expected<void, std::string> flush_path(const std::filesystem::path& path);

// The folder holding `path` (or `path` itself when it is one) flushed: NTFS writes its whole
// metadata journal up to that moment on any flush, which is the one flush this needs. Flushing
// the volume itself would need administrator rights.
std::expected<void, std::string> flush_file_system(const std::filesystem::path& path);

// GetDiskFreeSpaceExW of the volume holding `path` (or the nearest existing folder above it):
// the bytes this user may still write, and the volume's size.
std::expected<Platform::DiskSpace, std::string> disk_space(const std::filesystem::path& path);

}  // namespace tw::platform::win
