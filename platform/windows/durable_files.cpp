#include "tw/platform/durable_files.hpp"

#include <algorithm>
#include <system_error>

#include "win_util.hpp"

namespace tw::platform {

using win::Handle;
using win::last_error_text;

std::expected<void, std::string> write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  Handle file(::CreateFileW(win::long_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(last_error_text());
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return std::unexpected(last_error_text());
    if (written == 0) return std::unexpected(std::string("nothing could be written"));
    bytes.remove_prefix(written);
  }
  if (!::FlushFileBuffers(file.get())) return std::unexpected(last_error_text());
  return {};
}

std::expected<void, std::string> sync_path(const std::filesystem::path& path) {
  // FlushFileBuffers needs write access; FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened.
  Handle handle(::CreateFileW(win::long_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr));
  if (!handle) return std::unexpected(last_error_text());
  if (!::FlushFileBuffers(handle.get())) return std::unexpected(last_error_text());
  return {};
}

std::expected<void, std::string> sync_file_system(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return sync_path(path);
  const std::filesystem::path parent = path.parent_path();
  return sync_path(parent.empty() ? std::filesystem::path(L".") : parent);
}

}  // namespace tw::platform
