// A junction is an empty directory carrying IO_REPARSE_TAG_MOUNT_POINT reparse data: the
// REPARSE_DATA_BUFFER layout of ntifs.h (declared here, as MinGW's headers lack it), set with
// FSCTL_SET_REPARSE_POINT on the directory opened with FILE_FLAG_OPEN_REPARSE_POINT |
// FILE_FLAG_BACKUP_SEMANTICS and read back with FSCTL_GET_REPARSE_POINT.
#include "links.hpp"

#include "win_util.hpp"

#include <winioctl.h>

#include <cstddef>
#include <cstring>

#include "tw/platform/durable_files.hpp"

namespace tw::platform::win {
namespace {

// The fixed part of REPARSE_DATA_BUFFER for mount points and symbolic links.
struct ReparseHeader {
  ULONG tag;
  USHORT data_length;  // bytes after this header
  USHORT reserved;
  USHORT substitute_offset;  // in bytes, into the path buffer
  USHORT substitute_length;  // in bytes, without the NUL
  USHORT print_offset;
  USHORT print_length;
};
constexpr size_t kHeaderBytes = 8;  // tag, data_length, reserved
constexpr size_t kMountPointFixed = sizeof(ReparseHeader);
constexpr size_t kSymlinkFixed = sizeof(ReparseHeader) + sizeof(ULONG);  // + Flags
constexpr ULONG kSymlinkRelative = 1;

std::wstring nt_form(const std::wstring& target) {
  if (target.starts_with(L"\\\\?\\")) return L"\\??\\" + target.substr(4);
  if (target.starts_with(L"\\\\")) return L"\\??\\UNC\\" + target.substr(2);
  return L"\\??\\" + target;
}

// Opens `path` itself (never what a reparse point names).
Handle open_itself(const std::filesystem::path& path, DWORD access) {
  return Handle(::CreateFileW(long_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Opening a directory for writing its reparse data can need the restore privilege; the
// process asks for it only when that is the reason it was refused.
bool enable_restore_privilege() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return false;
  Handle token(raw);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &privileges.Privileges[0].Luid)) return false;
  // Succeeds without the privilege being held: ERROR_NOT_ALL_ASSIGNED tells.
  return ::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr) &&
         ::GetLastError() == ERROR_SUCCESS;
}

bool copy_can_replace_link(DWORD err) {
  // Another volume, a file system without hard links (FAT, some network shares), the
  // 1023-link limit, or a source this user may not link. A copy fails on its own if the cause
  // lies elsewhere.
  return err == ERROR_NOT_SAME_DEVICE || err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED ||
         err == ERROR_TOO_MANY_LINKS || err == ERROR_ACCESS_DENIED;
}

}  // namespace

std::optional<std::string> mount_point_data(const std::wstring& absolute_target) {
  const std::wstring substitute = nt_form(absolute_target);
  const size_t sub_bytes = substitute.size() * sizeof(wchar_t);
  const size_t print_bytes = absolute_target.size() * sizeof(wchar_t);
  const size_t paths = sub_bytes + sizeof(wchar_t) + print_bytes + sizeof(wchar_t);
  const size_t total = kMountPointFixed + paths;
  if (total > MAXIMUM_REPARSE_DATA_BUFFER_SIZE) return std::nullopt;

  ReparseHeader header{};
  header.tag = IO_REPARSE_TAG_MOUNT_POINT;
  header.data_length = static_cast<USHORT>(total - kHeaderBytes);
  header.substitute_offset = 0;
  header.substitute_length = static_cast<USHORT>(sub_bytes);
  header.print_offset = static_cast<USHORT>(sub_bytes + sizeof(wchar_t));
  header.print_length = static_cast<USHORT>(print_bytes);
  std::string data(total, '\0');
  std::memcpy(data.data(), &header, sizeof header);
  std::memcpy(data.data() + kMountPointFixed, substitute.data(), sub_bytes);
  std::memcpy(data.data() + kMountPointFixed + header.print_offset, absolute_target.data(), print_bytes);
  return data;
}

std::optional<std::filesystem::path> reparse_target(const std::string& data) {
  if (data.size() < kMountPointFixed) return std::nullopt;
  ReparseHeader header{};
  std::memcpy(&header, data.data(), sizeof header);
  size_t fixed = 0;
  if (header.tag == IO_REPARSE_TAG_MOUNT_POINT) {
    fixed = kMountPointFixed;
  } else if (header.tag == IO_REPARSE_TAG_SYMLINK) {
    fixed = kSymlinkFixed;
  } else {
    return std::nullopt;
  }
  const size_t end = size_t{header.substitute_offset} + header.substitute_length;
  if (data.size() < fixed || fixed + end > data.size() || header.substitute_length % sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring name(header.substitute_length / sizeof(wchar_t), L'\0');
  std::memcpy(name.data(), data.data() + fixed + header.substitute_offset, header.substitute_length);
  if (header.tag == IO_REPARSE_TAG_SYMLINK) {
    ULONG flags = 0;
    std::memcpy(&flags, data.data() + sizeof(ReparseHeader), sizeof flags);
    if (flags & kSymlinkRelative) return std::filesystem::path(name);
  }
  if (name.starts_with(L"\\??\\UNC\\")) return std::filesystem::path(L"\\\\" + name.substr(8));
  if (name.starts_with(L"\\??\\")) return std::filesystem::path(name.substr(4));
  return std::filesystem::path(name);
}

std::expected<void, std::string> make_junction(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(target, ec);
  if (ec) return std::unexpected(ec.message());
  const auto data = mount_point_data(absolute.native());
  if (!data) return std::unexpected(display(target) + " is too long");

  // Fails when anything stands at `link` already.
  if (!::CreateDirectoryW(long_path(link).c_str(), nullptr)) return std::unexpected(last_error_text());
  Handle dir = open_itself(link, GENERIC_WRITE);
  if (!dir && ::GetLastError() == ERROR_ACCESS_DENIED && enable_restore_privilege()) {
    dir = open_itself(link, GENERIC_WRITE);
  }
  DWORD err = ERROR_SUCCESS;
  if (!dir) {
    err = ::GetLastError();
  } else {
    DWORD returned = 0;
    if (!::DeviceIoControl(dir.get(), FSCTL_SET_REPARSE_POINT, const_cast<char*>(data->data()),
                           static_cast<DWORD>(data->size()), nullptr, 0, &returned, nullptr)) {
      err = ::GetLastError();
    }
  }
  if (err == ERROR_SUCCESS) return {};
  dir.reset();
  ::RemoveDirectoryW(long_path(link).c_str());  // the empty directory made above, never a half junction
  return std::unexpected(system_text(err));
}

std::optional<std::filesystem::path> junction_target(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(long_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  Handle link = open_itself(path, FILE_READ_ATTRIBUTES);
  if (!link) return std::nullopt;
  std::string data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE, '\0');
  DWORD returned = 0;
  if (!::DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                         &returned, nullptr)) {
    return std::nullopt;
  }
  data.resize(returned);
  return reparse_target(data);
}

std::expected<void, std::string> remove_link(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(long_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
    return std::unexpected(system_text(err));
  }
  // RemoveDirectoryW removes a junction or directory link itself and never touches its
  // target; on a real directory it succeeds only when that is empty. DeleteFileW removes a
  // file or a file symbolic link, again the link itself.
  const BOOL done = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(long_path(path).c_str())
                                                             : ::DeleteFileW(long_path(path).c_str());
  if (!done) return std::unexpected(last_error_text());
  return {};
}

std::expected<void, std::string> hard_link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  // A hard link to a reparse point links the reparse point itself.
  if (::CreateHardLinkW(long_path(to).c_str(), long_path(from).c_str(), nullptr)) return {};
  const DWORD err = ::GetLastError();
  if (!copy_can_replace_link(err)) return std::unexpected(system_text(err));
  // COPY_FILE_COPY_SYMLINK copies a link as a link, never what it names.
  if (!::CopyFileExW(long_path(from).c_str(), long_path(to).c_str(), nullptr, nullptr, nullptr,
                     COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK)) {
    return std::unexpected(last_error_text());
  }
  // A copy has data of its own, which a power loss must not leave behind the entry naming it.
  return sync_path(to);
}

}  // namespace tw::platform::win
