#include "tw/platform/data_file.hpp"

#include <algorithm>

#include "dir_listing_rule.hpp"
#include "win_util.hpp"

namespace tw::platform {
namespace {

core::AddonError io_error(DWORD err) { return core::AddonError::io(win::system_text(err)); }

class OpenDataFile final : public core::DataSource {
 public:
  OpenDataFile(win::Handle file, uint64_t size) : file_(std::move(file)), size_(size) {}

  uint64_t size() const override { return size_; }

  std::expected<size_t, core::AddonError> read(std::span<unsigned char> into) override {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(into.size(), 1u << 30));
    if (!::ReadFile(file_.get(), into.data(), want, &n, nullptr)) return std::unexpected(io_error(::GetLastError()));
    return static_cast<size_t>(n);
  }

 private:
  win::Handle file_;
  uint64_t size_;
};

}  // namespace

std::expected<core::FileCheck, core::AddonError> check_manifest_file(const std::filesystem::path& path,
                                                                     const core::Manifest& manifest,
                                                                     core::ReadObserver* observer) {
  // FILE_FLAG_OPEN_REPARSE_POINT: a link (junction, symbolic link) is opened itself, never
  // followed out of the addon; FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so it is
  // reported as what it is instead of as "access denied".
  win::Handle file(::CreateFileW(win::long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN,
                                 nullptr));
  if (!file) {
    const DWORD err = ::GetLastError();
    // Only "not found" means the file is missing; anything else (permissions, ...) is reported.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return core::FileCheck::missing();
    return std::unexpected(io_error(err));
  }
  // Device names (NUL, CON, COM1 in any folder) open a device, not a file.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return std::unexpected(core::AddonError::io("not a regular file"));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return std::unexpected(io_error(::GetLastError()));
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Only a link is refused: a cloud-file placeholder is the player's data and is read.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag)) tag.ReparseTag = 0;
    if (win::entry_kind(info.dwFileAttributes, tag.ReparseTag) == EntryKind::link) {
      return std::unexpected(core::AddonError::io("a link, not followed"));
    }
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return std::unexpected(core::AddonError::io("not a regular file"));
  }
  const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  OpenDataFile data(std::move(file), size);
  if (observer != nullptr) {
    core::ObservedSource watched(data, *observer);
    return core::check_manifest_data(watched, manifest);
  }
  return core::check_manifest_data(data, manifest);
}

}  // namespace tw::platform
