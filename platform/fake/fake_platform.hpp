// FakePlatform: an in-memory Platform for tests. Folders are plain fields pointed at temporary
// directories; the credential store is a map that can be told to fail.
//
// Thread safety: the secret map is locked; set the folder fields before sharing the object.
#pragma once

#include <map>
#include <mutex>

#include "tw/platform/platform.hpp"

namespace tw::platform {

class FakePlatform final : public Platform {
 public:
  std::optional<fs::path> config;
  std::optional<fs::path> steam;
  std::string client_name = "steam.sh";
  std::optional<fs::path> documents;
  std::optional<fs::path> downloads;
  std::optional<fs::path> desktop;
  // When set, every credential-store call fails with this text.
  std::optional<std::string> secrets_error;

  std::optional<fs::path> config_dir() const override { return config; }
  std::optional<fs::path> steam_root() const override { return steam; }
  std::string steam_client_name() const override { return client_name; }
  std::optional<fs::path> documents_dir(std::span<const fs::path>) const override { return documents; }
  std::optional<fs::path> downloads_dir() const override { return downloads; }
  std::optional<fs::path> desktop_dir() const override { return desktop; }
  std::string display_path(const fs::path& path) const override { return path.string(); }

  std::expected<std::optional<std::string>, std::string> load_secret(std::string_view name) const override;
  std::expected<void, std::string> store_secret(std::string_view name, std::string_view value) const override;
  std::expected<void, std::string> delete_secret(std::string_view name) const override;

  // What the store holds now, for assertions.
  std::map<std::string, std::string> secrets() const;

 private:
  mutable std::mutex mu_;
  mutable std::map<std::string, std::string, std::less<>> secrets_;
};

}  // namespace tw::platform
