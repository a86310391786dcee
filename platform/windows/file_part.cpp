#include "tw/platform/file_part.hpp"

#include <algorithm>

#include "dir_listing_rule.hpp"
#include "win_util.hpp"

namespace tw::platform {
namespace {

bool single_name(const std::filesystem::path& name) {
  const std::wstring& s = name.native();
  return !s.empty() && s != L"." && s != L".." && s.find_first_of(L"/\\:") == std::wstring::npos;
}

// Whether the open handle is a link (junction, symbolic link, other name surrogate). Any other
// reparse point, a cloud-file placeholder for one, is the player's data and counts as what it is.
bool is_link(HANDLE h, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) tag.ReparseTag = 0;
  return win::entry_kind(attributes, tag.ReparseTag) == EntryKind::link;
}

std::expected<FilePart, std::string> read_open(HANDLE h, uint64_t max_bytes, FileEnd end) {
  // Device names (NUL, CON, COM1 in any folder) open a device, not a file.
  if (::GetFileType(h) != FILE_TYPE_DISK) return std::unexpected(std::string("not a regular file"));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return std::unexpected(win::last_error_text());
  if (is_link(h, info.dwFileAttributes)) return std::unexpected(std::string("a link, not followed"));
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(std::string("not a regular file"));
  FilePart part;
  part.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  const uint64_t want = std::min(max_bytes, part.size);
  LARGE_INTEGER start{};
  start.QuadPart = static_cast<LONGLONG>(end == FileEnd::tail ? part.size - want : 0);
  if (!::SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) return std::unexpected(win::last_error_text());
  part.bytes.resize(static_cast<size_t>(want));
  size_t got = 0;
  while (got < part.bytes.size()) {
    DWORD n = 0;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(part.bytes.size() - got, 1u << 30));
    if (!::ReadFile(h, part.bytes.data() + got, ask, &n, nullptr)) return std::unexpected(win::last_error_text());
    if (n == 0) break;  // cut short since it was measured: taken as far as it exists
    got += n;
  }
  part.bytes.resize(got);
  return part;
}

// FILE_FLAG_OPEN_REPARSE_POINT: a link is opened itself, never followed; BACKUP_SEMANTICS lets
// a folder open too, so it is reported as what it is instead of as "access denied".
win::Handle open_itself(const std::filesystem::path& path, DWORD share) {
  return win::Handle(::CreateFileW(win::long_path(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Whether the folder lists `path` as a link (the reparse tag travels in dwReserved0).
bool listed_as_link(const std::filesystem::path& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileExW(win::long_path(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                         nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return win::entry_kind(found.dwFileAttributes, found.dwReserved0) == EntryKind::link;
}

}  // namespace

std::expected<FilePart, std::string> read_file_part(const std::filesystem::path& dir, const std::filesystem::path& name,
                                                    uint64_t max_bytes, FileEnd end, FolderLinks folder) {
  if (!single_name(name)) return std::unexpected(std::string("not a single name"));
  win::Handle held;
  if (folder == FolderLinks::refused) {
    // Held open without delete sharing for the whole read: the folder cannot be renamed away and
    // replaced by a junction while the file inside it is opened by name.
    held = open_itself(dir, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!held) return std::unexpected(win::last_error_text());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(held.get(), &info)) return std::unexpected(win::last_error_text());
    if (is_link(held.get(), info.dwFileAttributes) || listed_as_link(dir)) {
      return std::unexpected(std::string("a link, not followed"));
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(std::string("not a folder"));
  }
  const win::Handle file = open_itself(dir / name, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (!file) return std::unexpected(win::last_error_text());
  // The open handle decides on Windows. Wine follows a link the host made even so, but its
  // folder listing still shows the entry as a reparse point: asked too, once the file is open.
  if (listed_as_link(dir / name)) return std::unexpected(std::string("a link, not followed"));
  return read_open(file.get(), max_bytes, end);
}

std::expected<FilePart, std::string> read_file_part(const std::filesystem::path& path, uint64_t max_bytes,
                                                    FileEnd end) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  return read_file_part(dir, path.filename(), max_bytes, end, FolderLinks::followed);
}

}  // namespace tw::platform
