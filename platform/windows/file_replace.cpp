// Whether the self-updater may rename a new file over `file`: the rename needs DELETE access to
// the old file (which Windows grants even while the file runs as this program's image) and
// the right to add a file to its folder. Both are asked of the system by opening with exactly
// that access, so ACLs, the read-only attribute and sharing all decide as they will for the
// rename itself.
#include "tw/platform/file_replace.hpp"

#include "win_util.hpp"

namespace tw::platform {

std::expected<void, std::string> check_replaceable(const std::filesystem::path& file) {
  const std::string shown = win::display(file);
  const DWORD attributes = ::GetFileAttributesW(win::long_path(file).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(shown + ": " + win::last_error_text());
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
    return std::unexpected(shown + " is not a regular file");
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) return std::unexpected(shown + " is not writable (it is read-only)");
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  win::Handle old_file(::CreateFileW(win::long_path(file).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!old_file) return std::unexpected(shown + " is not writable (" + win::last_error_text() + ")");

  const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(L".") : file.parent_path();
  win::Handle dir(::CreateFileW(win::long_path(folder).c_str(), FILE_ADD_FILE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!dir) return std::unexpected(win::display(folder) + " is not writable (" + win::last_error_text() + ")");
  return {};
}

}  // namespace tw::platform
