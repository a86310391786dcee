#include "app/io/rename_into_place.hpp"

#include <system_error>

namespace tw::app {
namespace {

// Removal frees space rather than needing it, so it works on a full disk too; what it cannot
// remove (the folder turned read-only) is beyond mending here. A folder standing at the
// temporary's name was never written by us and stays.
void discard(const std::filesystem::path& temp) {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(temp, ec))) return;
  std::filesystem::remove(temp, ec);
}

}  // namespace

std::expected<void, std::string> write_temp_file(const platform::Platform& platform, const std::filesystem::path& temp,
                                                 std::string_view bytes) {
  auto written = platform.write_file_synced(temp, bytes);
  if (!written) discard(temp);
  return written;
}

std::expected<void, std::string> rename_into_place(const platform::Platform& platform,
                                                   const std::filesystem::path& temp,
                                                   const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    discard(temp);
    return std::unexpected(ec.message());
  }
  return platform.sync_folder(file.parent_path());
}

std::expected<void, ReplaceError> replace_file(const platform::Platform& platform, const std::filesystem::path& temp,
                                               const std::filesystem::path& file, std::string_view bytes) {
  if (auto written = write_temp_file(platform, temp, bytes); !written) {
    return std::unexpected(ReplaceError{ReplaceError::Step::write, std::move(written.error())});
  }
  if (auto replaced = rename_into_place(platform, temp, file); !replaced) {
    return std::unexpected(ReplaceError{ReplaceError::Step::replace, std::move(replaced.error())});
  }
  return {};
}

}  // namespace tw::app
