#include "links.hpp"

#include <system_error>

#include "tw/platform/durable_files.hpp"

namespace tw::platform::posix {

std::expected<void, std::string> make_dir_link(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(target, ec);
  if (ec) return std::unexpected(ec.message());
  fs::create_directory_symlink(absolute, link, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

namespace {

// link(2) errors that mean "these two names cannot share one file here", where a copy still
// gives the same content: another file system, one without hard links, or a file at its
// link-count limit. Anything else (the source gone, the name taken) fails the same way for a
// copy, so it is reported as it is.
bool copy_can_replace_link(const std::error_code& ec) {
  return ec == std::errc::cross_device_link || ec == std::errc::operation_not_permitted ||
         ec == std::errc::too_many_links || ec == std::errc::operation_not_supported;
}

}  // namespace

std::expected<void, std::string> hard_link_or_copy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);  // link(2) links a symbolic link itself, never its target
  if (!ec) return {};
  if (!copy_can_replace_link(ec)) return std::unexpected(ec.message());

  std::error_code copy_ec;
  const fs::file_status status = fs::symlink_status(from, copy_ec);
  if (copy_ec) return std::unexpected(copy_ec.message());
  if (fs::is_symlink(status)) {
    fs::copy_symlink(from, to, copy_ec);
  } else if (fs::is_regular_file(status)) {
    fs::copy_file(from, to, fs::copy_options::none, copy_ec);
    // A copy has data of its own, which a power loss must not leave behind the entry naming it.
    if (!copy_ec) {
      if (auto synced = sync_path(to); !synced) return synced;
    }
  } else {
    return std::unexpected(ec.message());  // a device or socket cannot be copied as data
  }
  if (copy_ec) return std::unexpected(copy_ec.message());
  return {};
}

std::expected<void, std::string> remove_link(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);  // remove(3): unlink for links and files, rmdir for an empty directory
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::optional<fs::path> dir_link_target(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return std::nullopt;
  fs::path target = fs::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return target;
}

}  // namespace tw::platform::posix
