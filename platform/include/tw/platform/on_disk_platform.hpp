// The part of Platform that every real back end shares: durable writes are the functions of
// durable_files.hpp on the disk itself. Back ends derive from this; FakePlatform, which keeps
// files of its own, derives from Platform directly.
//
// Thread safety: as Platform.
#pragma once

#include "tw/platform/durable_files.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {

class OnDiskPlatform : public Platform {
 public:
  std::expected<void, std::string> write_file_synced(const fs::path& path, std::string_view bytes) const final {
    return platform::write_file_synced(path, bytes);
  }
  std::expected<void, std::string> sync_folder(const fs::path& dir) const final { return sync_path(dir); }
  std::expected<void, std::string> sync_file_system(const fs::path& path) const final {
    return platform::sync_file_system(path);
  }
};

}  // namespace tw::platform
