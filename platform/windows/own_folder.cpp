// The launcher's own folders on Windows (see tw/platform/own_folder.hpp). Win32 has no *at calls:
// each folder is held open as itself (FILE_FLAG_OPEN_REPARSE_POINT, a reparse point refused)
// without delete sharing, so that neither it nor a folder above it can be renamed or swapped for
// a junction while names are worked on inside it; entries are removed by name with the calls
// that never follow a link, and new files are made with CREATE_NEW on the name itself.
#include "own_folder.hpp"

#include <vector>

#include "links.hpp"
#include "tw/platform/dir_listing.hpp"
#include "tw/platform/durable_files.hpp"
#include "win_util.hpp"

namespace tw::platform::win {
namespace fs = std::filesystem;

namespace {

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// No FILE_SHARE_DELETE: while we hold it, nobody can rename or remove the folder.
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool copy_can_replace_link(DWORD err) {
  return err == ERROR_NOT_SAME_DEVICE || err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED ||
         err == ERROR_TOO_MANY_LINKS || err == ERROR_ACCESS_DENIED;
}

std::optional<DWORD> attributes_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
  return info.dwFileAttributes;
}

// The entry's attributes as its folder's listing gives them, never those of what a link leads
// to (opening a link the host made under Wine reaches its target, the listing does not).
std::optional<DWORD> listed_attributes(const fs::path& path) {
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileExW(long_path(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(find);
  return found.dwFileAttributes;
}

std::expected<void, std::string> copy_bytes(HANDLE in, HANDLE out) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return std::unexpected(last_error_text());
    }
    if (read == 0) return {};
    for (DWORD done = 0; done < read;) {
      DWORD written = 0;
      if (!::WriteFile(out, buffer.data() + done, read - done, &written, nullptr)) return std::unexpected(last_error_text());
      done += written;
    }
  }
}

class WinOwnFolder final : public OwnFolder {
 public:
  WinOwnFolder(Handle handle, fs::path path) : handle_(std::move(handle)), path_(std::move(path)) {}

  const fs::path& path() const override { return path_; }

  std::expected<std::unique_ptr<OwnFolder>, std::string> folder(const fs::path& name, bool create) const override {
    const fs::path at = path_ / name;
    if (create && !::CreateDirectoryW(long_path(at).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::unexpected(last_error_text());
    }
    Handle child(::CreateFileW(long_path(at).c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!child) return std::unexpected(last_error_text());
    const auto attributes = attributes_of(child.get());
    if (!attributes) return std::unexpected(last_error_text());
    // Both the handle and the listing must show a plain folder; the handle, now held, keeps it one.
    const auto listed = listed_attributes(at);
    if ((*attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !listed || (*listed & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return std::unexpected(display(name) + " is a link, not a folder");
    }
    if (!(*attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(system_text(ERROR_DIRECTORY));
    return std::make_unique<WinOwnFolder>(std::move(child), at);
  }

  std::expected<std::vector<DirEntry>, std::string> entries() const override { return list_dir(path_); }

  std::optional<fs::path> link_target(const fs::path& name) const override { return junction_target(path_ / name); }

  std::expected<void, std::string> remove_link(const fs::path& name) const override { return remove(name, false); }
  std::expected<void, std::string> remove_entry(const fs::path& name) const override { return remove(name, true); }

  std::expected<void, std::string> make_dir_link(const fs::path& target, const fs::path& name) const override {
    return make_junction(target, path_ / name);
  }

  std::expected<void, std::string> copy_new(const fs::path& source, const fs::path& name) const override {
    Handle in(::CreateFileW(long_path(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return std::unexpected(last_error_text());
    const fs::path at = path_ / name;
    // CREATE_NEW on the name itself: anything standing there, a reparse point included, refuses.
    Handle out(::CreateFileW(long_path(at).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!out) return std::unexpected(last_error_text());
    auto copied = copy_bytes(in.get(), out.get());
    out.reset();
    if (!copied) ::DeleteFileW(long_path(at).c_str());
    return copied;
  }

  std::expected<void, std::string> hard_link_or_copy(const fs::path& from, const fs::path& name) const override {
    const fs::path at = path_ / name;
    // CreateHardLinkW fails when anything stands at the new name, and links a reparse point itself.
    if (::CreateHardLinkW(long_path(at).c_str(), long_path(from).c_str(), nullptr)) return {};
    const DWORD err = ::GetLastError();
    if (!copy_can_replace_link(err)) return std::unexpected(system_text(err));
    const DWORD attributes = ::GetFileAttributesW(long_path(from).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      // A link is copied as a link, never what it names.
      if (!::CopyFileExW(long_path(from).c_str(), long_path(at).c_str(), nullptr, nullptr, nullptr,
                         COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK)) {
        return std::unexpected(last_error_text());
      }
      return {};
    }
    if (auto copied = copy_new(from, name); !copied) return copied;
    // A copy has data of its own, which a power loss must not leave behind the entry naming it.
    return sync_path(at);
  }

 private:
  // Removes the entry by name as its folder's listing shows it. RemoveDirectoryW takes a junction
  // or directory link itself, or an empty folder; DeleteFileW a file or a file link itself.
  // Neither follows a link; a handle opened on the entry is not used, since one opened on a link
  // the host made under Wine reaches its target. `files`: a plain file may go too.
  std::expected<void, std::string> remove(const fs::path& name, bool files) const {
    const fs::path at = path_ / name;
    const auto listed = listed_attributes(at);
    if (!listed) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_NO_MORE_FILES) return {};
      return std::unexpected(system_text(err));
    }
    const bool link = *listed & FILE_ATTRIBUTE_REPARSE_POINT;
    const bool folder = *listed & FILE_ATTRIBUTE_DIRECTORY;
    if (!link && !folder && !files) return std::unexpected(display(name) + " is not a link");
    // A folder with content refuses (ERROR_DIR_NOT_EMPTY).
    const BOOL done = folder ? ::RemoveDirectoryW(long_path(at).c_str()) : ::DeleteFileW(long_path(at).c_str());
    if (!done) return std::unexpected(last_error_text());
    return {};
  }

  Handle handle_;
  fs::path path_;
};

}  // namespace

std::expected<std::unique_ptr<OwnFolder>, std::string> open_own_folder(const fs::path& path) {
  // The folder the player chose is followed where it leads; only the folders below it are not.
  Handle h(::CreateFileW(long_path(path).c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return std::unexpected(last_error_text());
  const auto attributes = attributes_of(h.get());
  if (!attributes) return std::unexpected(last_error_text());
  if (!(*attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(system_text(ERROR_DIRECTORY));
  return std::make_unique<WinOwnFolder>(std::move(h), path);
}

}  // namespace tw::platform::win
