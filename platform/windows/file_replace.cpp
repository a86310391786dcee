// Whether the self-updater may rename a new file over `file`: the rename needs DELETE access to
// the old file (which Windows grants even while the file runs as this program's image) and
// the right to add a file to its folder. Both are asked of the system by opening with exactly
// that access, so ACLs, the read-only attribute and sharing all decide as they will for the
// rename itself.
//
// The replacement itself cannot rename over a running image (that is a delete of it, refused
// while it is mapped), but it can rename the image away first: the old file then lives on under
// another name until the process ends, and a later start removes it.
#include "tw/platform/file_replace.hpp"

#include "known_folders.hpp"
#include "tw/core/install_tree.hpp"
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

SystemInstaller system_installer() { return SystemInstaller::installer; }

bool in_system_install_tree(const std::filesystem::path& file) {
  const std::string text = win::narrow(file.native());
  for (REFKNOWNFOLDERID id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86}) {
    const auto folder = win::known_folder(id);
    if (folder && core::windows_path_within(text, win::narrow(folder->native()))) return true;
  }
  return false;
}

std::expected<void, std::string> replace_executable(const std::filesystem::path& replacement,
                                                    const std::filesystem::path& exe,
                                                    const std::filesystem::path& aside) {
  // No MOVEFILE_REPLACE_EXISTING for the first step: whatever stands at `aside` is not ours.
  if (!::MoveFileExW(exe.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return std::unexpected("cannot move " + win::display(exe) + " aside: " + win::last_error_text());
  }
  if (!::MoveFileExW(replacement.c_str(), exe.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const std::string cause = win::last_error_text();
    if (!::MoveFileExW(aside.c_str(), exe.c_str(), MOVEFILE_WRITE_THROUGH)) {
      // Left for the player to find: nothing else could put it back.
      return std::unexpected("cannot move the new build into place: " + cause + "; the old build is at " +
                             win::display(aside));
    }
    return std::unexpected("cannot move the new build into place: " + cause);
  }
  return {};
}

}  // namespace tw::platform
