// Writes that must outlive a power loss (see the durable-files section of Platform, whose back
// ends forward here): the bytes of a file, and the entries of a folder, on the storage device.
// POSIX: fsync(2) and syncfs(2). Windows: FlushFileBuffers, on a folder opened with
// FILE_FLAG_BACKUP_SEMANTICS (NTFS then commits its entries).
//
// Thread safety: plain functions of the file system; safe on any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tw::platform {

// Creates or truncates `path`, writes `bytes` and returns once they are on the storage device.
// Error: the system's text.
std::expected<void, std::string> write_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Returns once the file or folder at `path` itself (a link is not followed) is on the storage
// device: a file's data, a folder's list of entries. Error: the system's text.
std::expected<void, std::string> sync_path(const std::filesystem::path& path);

// Returns once everything written so far to the file system holding `path` is on the storage
// device. Windows flushes the folder holding `path` (or `path` itself when it is one): NTFS
// writes its whole metadata journal up to that moment on any flush, and flushing the volume
// itself would need administrator rights. Error: the system's text.
std::expected<void, std::string> sync_file_system(const std::filesystem::path& path);

}  // namespace tw::platform
