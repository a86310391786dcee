/*
 * Renames first and flushes the folder second, so an error from the flush arrives when `file`
 * already has the new content and `temp` is gone.
 */
#include "app/rename_into_place.hpp"

#include <system_error>

namespace tw::app {

std::expected<void, std::string> rename_into_place(const platform::Platform& platform,
                                                   const std::filesystem::path& temp,
                                                   const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) return std::unexpected(ec.message());
  return platform.sync_folder(file.parent_path());
}

}  // namespace tw::app
