#include "tw/platform/dir_listing.hpp"

#include <optional>

#include "dir_listing_rule.hpp"
#include "links.hpp"

namespace tw::platform {

namespace win {

EntryKind entry_kind(DWORD attributes, DWORD reparse_tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag))) {
    return EntryKind::link;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
  return EntryKind::file;
}

}  // namespace win

std::expected<std::vector<DirEntry>, std::string> list_dir(const std::filesystem::path& dir, FileSizes) {
  // The listing carries every size at no extra cost, so they are always filled in.
  // Listed by hand: the standard library's listing here goes through the C runtime, which sees
  // a junction as a plain folder and reads the wrong folder once the path passes MAX_PATH.
  std::wstring pattern = win::long_path(dir);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return std::unexpected(win::last_error_text());
  std::vector<DirEntry> out;
  DWORD err = ERROR_SUCCESS;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    DirEntry entry{.path = dir / std::wstring(name)};
    // dwReserved0 holds the reparse tag when the reparse-point attribute is set.
    entry.kind = win::entry_kind(found.dwFileAttributes, found.dwReserved0);
    if (entry.kind == EntryKind::file) entry.size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    out.push_back(std::move(entry));
  } while (::FindNextFileW(find, &found));
  err = ::GetLastError();
  ::FindClose(find);
  if (err != ERROR_NO_MORE_FILES) return std::unexpected(win::system_text(err));
  return out;
}

std::expected<void, std::string> remove_tree(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(win::long_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
    return std::unexpected(win::system_text(err));
  }
  if (win::entry_kind(attributes, 0) != EntryKind::directory) return win::remove_link(path);
  // Folders in the order met; removed last first, so each is empty by then. An entry that
  // stays does not stop the rest: as much goes as can.
  std::optional<std::string> first_error;
  const auto note = [&](std::string text) {
    if (!first_error) first_error = std::move(text);
  };
  std::vector<std::filesystem::path> folders{path};
  for (size_t i = 0; i < folders.size(); ++i) {
    auto entries = list_dir(folders[i]);
    if (!entries) {
      note(entries.error());
      continue;
    }
    for (const DirEntry& entry : *entries) {
      if (entry.kind == EntryKind::directory) {
        folders.push_back(entry.path);
      } else if (auto removed = win::remove_link(entry.path); !removed) {
        note(removed.error());
      }
    }
  }
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    if (!::RemoveDirectoryW(win::long_path(*it).c_str())) note(win::last_error_text());
  }
  if (first_error) return std::unexpected(*first_error);
  return {};
}

}  // namespace tw::platform
